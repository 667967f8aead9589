// TfrmPermissionsDlg: the security core's design-time dialog over a manager's six tables.
//
// It lists the users with their grants (tvUsers), the groups with their grants (tvGroups),
// the groups with their members (tvMembership) and the permissions (tvPermissions), and adds
// and removes grants and memberships through the manager's bindings, so every change goes
// straight into the tables. The caller opens the datasets and sets SecurityManager before
// ShowModal; the trees are filled when the dialog is shown and after every change.
//
// Image indexes: 0 user, 1 permission, 2 group.
#pragma once

#include <string>

#include "core/SecurityManager.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/TreeView.h"

class TfrmPermissionsDlg : public TForm {
 public:
  explicit TfrmPermissionsDlg(TComponent* owner);
  ~TfrmPermissionsDlg() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The manager whose tables are shown; a plain reference the caller keeps alive while the
  // dialog exists.
  TzamSecurityManager* SecurityManager() const { return FSecurityManager; }
  void SetSecurityManager(TzamSecurityManager* manager) { FSecurityManager = manager; }

  TTreeView* tvUsers;
  TTreeView* tvGroups;
  TTreeView* tvMembership;
  TTreeView* tvPermissions;
  TButton* btGrantUser;     // the selected permission to the selected user
  TButton* btRevokeUser;    // the selected grant under a user
  TButton* btGrantGroup;    // the selected permission to the selected group
  TButton* btRevokeGroup;   // the selected grant under a group
  TButton* btAddMember;     // the selected user into the group selected in tvMembership
  TButton* btRemoveMember;  // the selected member under a group
  TButton* btClose;
  TLabel* lbStatus;  // what the last command did

  // Re-reads the six tables into the trees, keeping each tree's selection where its node
  // still exists. Raises the dataset layer's errors (a closed dataset, a missing column).
  void Refresh();

 private:
  void GrantUser();
  void RevokeUser();
  void GrantGroup();
  void RevokeGroup();
  void AddMember();
  void RemoveMember();
  TzamSecurityManager& Manager() const;
  void Status(const std::string& text) { lbStatus->SetCaption(text); }

  TzamSecurityManager* FSecurityManager = nullptr;
};
