// TIWSecDlgForm: the security administration form that TzamIWSecurityDlg::Execute opens.
//
// Three tab pages with two trees each: users with their grants and all permissions; groups
// with their grants and all permissions; groups with their members and all users. Clicking an
// item highlights it (white on blue; the item highlighted before turns blue) and makes it the
// tree's selected item; the highlighted and selected items are the operands of the page's
// buttons, and the render step enables a button only when its operands are highlighted.
// Every command writes straight into the core's tables through the security manager's
// bindings; the user and group editors open in place of this form on a record in insert or
// edit mode and report back through RefreshFromUserSubForm / RefreshFromGroupSubForm.
//
// Names are always read from the name an item was made from (TreeViewSink.h), never from its
// caption, and every caption shows its name escaped, so markup in a name is shown as text.
//
// A highlight belongs to its item, not to its position: a rebuild that makes the item again
// moves the highlight (and the tree's selected item) to wherever it now stands; one that
// drops it leaves no highlight, so no button stays enabled for it and no command acts on
// whatever item took its place.
//
// Lifetime: created without owner through CreateIWForm (the session's application owns it);
// Close releases it. The security manager and the component the events are bound to must
// outlive it or tell it of their destruction (free notification clears the references).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "package/foundation/TreeFind.h"
#include "package/security/SecurityTrees.h"
#include "package/security/TreeViewSink.h"
#include "package/security/UserSessions.h"
#include "package/security/uIWEditGroupForm.h"
#include "package/security/uIWEditUserForm.h"
#include "platform/web/AppForm.h"
#include "platform/web/StdCtrls.h"
#include "platform/web/TabControl.h"
#include "platform/web/TreeView.h"

class TzamSecurityManager;
class TRowSet;
class TzamAccessBindary;
class TEffectivePermissionsPanel;
class TStatusLine;
class TNamedConfirmations;
class THistoryPage;
class TAccountStatus;
class TLiveSecurityForm;
struct THistoryEntry;

enum TUserState { userEdit, userAdd };
enum TGroupState { groupEdit, groupAdd };

// The confirmation texts of the removal buttons.
inline constexpr const char* kConfirmRemoveUser =
    "Are you sure you want to remove the selected User?";
inline constexpr const char* kConfirmRemovePermission =
    "Are you sure you want to remove the selected Permission?";
inline constexpr const char* kConfirmRemoveGroup =
    "Are you sure you want to remove the selected Group?";

class TIWSecDlgForm : public TIWAppForm {
 public:
  // REQUIRES: owner is nullptr; create it with CreateIWForm<TIWSecDlgForm>().
  explicit TIWSecDlgForm(TComponent* owner);
  ~TIWSecDlgForm() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // --- Controls (owned by the form) ---------------------------------------------------------
  TIWRegion* IWRegion2;  // banner
  TIWImageFile* IWImageFile1;
  TIWLabel* lbFormPolicy;
  TIWRegion* IWRegion1;
  TIWTabControl* tabPermissions;
  TIWTabPage* IWTabControl1Page0;  // Users
  TIWTabPage* IWTabControl1Page1;  // Groups
  TIWTabPage* IWTabControl1Page2;  // Membership
  TIWTreeView* tvUsers;
  TIWTreeView* tvPermissions;
  TIWTreeView* tvGroups;
  TIWTreeView* tvPermGroups;
  TIWTreeView* tvGroupMembers;
  TIWTreeView* tvUserMembers;
  // A find box above each tree (hidden unless the launcher shows them).
  TTreeFind* fdUsers;
  TTreeFind* fdPermissions;
  TTreeFind* fdGroups;
  TTreeFind* fdPermGroups;
  TTreeFind* fdGroupMembers;
  TTreeFind* fdUserMembers;
  TIWButton* btAddPermisson;
  TIWButton* btRemovePermission;
  TIWButton* btAddUser;
  TIWButton* btEditUser;
  TIWButton* btRemove;
  TIWButton* btClose;
  TIWButton* btUnlock;  // hidden unless the account status shows
  // The highlighted user's sessions and ending them (hidden unless the host counts them).
  TIWLabel* lbSessions;
  TIWButton* btSignOutEverywhere;
  TIWButton* btAddPermGroup;
  TIWButton* btRemovePermGroup;
  TIWButton* btAddGroup;
  TIWButton* btEditGroup;
  TIWButton* btRemoveGroup;
  TIWButton* btCloseGroup;
  TIWButton* btAddPermMembers;
  TIWButton* btRemovePermMembers;
  TIWButton* btRemoveMembers;
  TIWButton* btCloseMembers;
  // What the last command did or why it was refused (hidden unless the launcher shows it).
  TStatusLine* lbStatus;

  // --- State --------------------------------------------------------------------------------
  TzamSecurityManager* SecurityManager() const { return FSecurityManager; }
  void SetSecurityManager(TzamSecurityManager* manager);
  bool IsPostBack = false;  // the trees have been built
  // Highlighted item of each tree, a position in its item collection; -1 for none.
  int tvUsersIndex = -1;
  int tvPermissionsIndex = -1;
  int tvPermGroupsIndex = -1;
  int tvGroupsIndex = -1;
  int tvGroupMembersIndex = -1;
  int tvUserMembersIndex = -1;
  TUserState UserState() const { return FUserState; }
  TGroupState GroupState() const { return FGroupState; }

  // The launcher's command settings: each sets its button's enabled state, and a False one
  // keeps the button disabled and its handler inert for the rest of the form's life.
  void SetCanAddUser(bool on);
  void SetCanEditUser(bool on);
  void SetCanDeleteUser(bool on);
  void SetCanAddGroup(bool on);
  void SetCanEditGroup(bool on);
  void SetCanDeleteGroup(bool on);
  // The permission the commands must leave with somebody: a removal or revocation after which
  // no enabled user would hold it, directly or through a group, is refused ("This would leave
  // nobody with the permission "P".") and changes nothing. Empty (the default): none.
  const std::string& GuardedPermission() const { return FGuardedPermission; }
  void SetGuardedPermission(const std::string& permission) { FGuardedPermission = permission; }
  // Shows the find boxes above the six trees (hidden by default).
  void SetShowFindBoxes(bool on);
  bool ShowFindBoxes() const;
  // Shows, under the Users page's trees, what the highlighted user holds and who holds the
  // highlighted permission, each with where it comes from (hidden by default).
  void SetShowEffectivePermissions(bool on);
  TEffectivePermissionsPanel& EffectivePermissions() const { return *FEffective; }
  // After every command, a line saying what it did or why it was refused, announced to
  // screen readers; the item it made or changed is marked and scrolled into view (off by
  // default: commands end silently).
  void SetShowCommandFeedback(bool on);
  bool ShowCommandFeedback() const;
  // Confirmation boxes that name what a removal takes ("Remove user clerk, their 12 grants
  // and 2 group memberships?") instead of the fixed texts (off by default). Only turns on.
  void SetNamedConfirmations(bool on);
  const TNamedConfirmations& NamedConfirmations() const { return *FConfirm; }
  // A History page: the audit trail, newest first, filterable, each entry leading to the
  // item it names (hidden by default).
  void SetShowHistory(bool on);
  THistoryPage& History() const { return *FHistory; }
  // Disabled users greyed and marked "(disabled)", users whose sign-in is refused for failed
  // attempts marked "(sign-in locked)", with an Unlock command for them (off by default).
  void SetShowAccountStatus(bool on);
  // How the host counts and ends a user's sessions (UserSessions.h); shown with the account
  // status when both are set.
  void SetSessionEvents(TzamUserSessionsEvent count, TzamUserSessionsEvent signOut);
  // What other administrators change shows in the open form without a click
  // (LiveSecurityForm.h; off by default). Only turns on; REQUIRES: the manager is set.
  void SetLiveUpdates(bool on);
  bool LiveUpdates() const { return FLive != nullptr; }

  // --- Events (raised with this form as Sender) ---------------------------------------------
  const TzamUserEvent& OnUserAdded() const { return FOnUserAdded; }
  void SetOnUserAdded(TzamUserEvent h) { FOnUserAdded = std::move(h); }
  const TzamUserEvent& OnUserDeleted() const { return FOnUserDeleted; }
  void SetOnUserDeleted(TzamUserEvent h) { FOnUserDeleted = std::move(h); }
  const TzamUserEvent& OnUserEdited() const { return FOnUserEdited; }
  void SetOnUserEdited(TzamUserEvent h) { FOnUserEdited = std::move(h); }
  const TzamGroupEvent& OnGroupAdded() const { return FOnGroupAdded; }
  void SetOnGroupAdded(TzamGroupEvent h) { FOnGroupAdded = std::move(h); }
  const TzamGroupEvent& OnGroupDeleted() const { return FOnGroupDeleted; }
  void SetOnGroupDeleted(TzamGroupEvent h) { FOnGroupDeleted = std::move(h); }
  const TzamGroupEvent& OnGroupEdited() const { return FOnGroupEdited; }
  void SetOnGroupEdited(TzamGroupEvent h) { FOnGroupEdited = std::move(h); }
  // The component whose methods the six events call: when it is destroyed, the events are
  // cleared so that none calls into a freed object.
  void SetEventTarget(TComponent* target);

  // --- Handlers -----------------------------------------------------------------------------
  void IWAppFormCreate(TObject* Sender);
  void IWAppFormRender(TObject* Sender);
  void RefreshUsers();
  // Over a store, before the trees hold anything: their keys name rows in the pool every
  // form on the store shares, the one the recorded trees use, so replaying those looks no
  // name up and the form keeps no names of its own.
  void ShareTreeNames();
  void RefreshGroups();
  void RefreshPermissions();
  void RefreshMembership();
  void tvUsersTreeItemClick(TObject* Sender, TIWTreeViewItem* ATreeViewItem);
  void tvPermissionsTreeItemClick(TObject* Sender, TIWTreeViewItem* ATreeViewItem);
  void tvGroupsTreeItemClick(TObject* Sender, TIWTreeViewItem* ATreeViewItem);
  void tvPermGroupsTreeItemClick(TObject* Sender, TIWTreeViewItem* ATreeViewItem);
  void tvGroupMembersTreeItemClick(TObject* Sender, TIWTreeViewItem* ATreeViewItem);
  void tvUserMembersTreeItemClick(TObject* Sender, TIWTreeViewItem* ATreeViewItem);
  void RefreshFromUserSubForm(TObject* Sender, std::string UserName);
  void RefreshFromGroupSubForm(TObject* Sender, std::string GroupName);

  // Commands (uIWSecDlgFormCommands.cpp).
  void btAddUserClick(TObject* Sender);
  void btEditUserClick(TObject* Sender);
  void btRemoveClick(TObject* Sender);
  void btAddPermissonClick(TObject* Sender);
  void btRemovePermissionClick(TObject* Sender);
  void btAddGroupClick(TObject* Sender);
  void btEditGroupClick(TObject* Sender);
  void btRemovePermGroupClick(TObject* Sender);
  void btAddPermGroupClick(TObject* Sender);
  void btAddPermMembersClick(TObject* Sender);
  void btRemovePermMembersClick(TObject* Sender);
  void btRemoveMembersClick(TObject* Sender);
  void btCloseClick(TObject* Sender);
  void btUnlockClick(TObject* Sender);
  void btSignOutEverywhereClick(TObject* Sender);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Each find box with its tree.
  std::array<std::pair<TTreeFind*, TIWTreeView*>, 6> FindBoxes() const;
  void BuildLayout();
  // The manager, or Exception "You must specify a Security Controller" without one.
  TzamSecurityManager& Manager() const;
  TSecTreeSource UserSource() const;
  TSecTreeSource GroupSource() const;
  TSecTreeSource MembershipSource() const;
  // The highlight model shared by the six item-click handlers.
  void Highlight(TIWTreeView& tree, int& index, TIWTreeViewItem* item);
  // The item a highlight index denotes, or nullptr (none, or beyond the tree).
  static TIWTreeViewItem* Highlighted(const TIWTreeView& tree, int index);
  // Opens an editor on the users (groups) dataset, bound as the commands prepare it.
  TIWEditUserForm* CreateUserEditor();
  TIWEditGroupForm* CreateGroupEditor();

  TUserState FUserState = userEdit;
  TGroupState FGroupState = groupEdit;
  TzamSecurityManager* FSecurityManager = nullptr;
  TComponent* FEventTarget = nullptr;
  bool FCanAddUser = true;
  bool FCanEditUser = true;
  bool FCanDeleteUser = true;
  bool FCanAddGroup = true;
  bool FCanEditGroup = true;
  bool FCanDeleteGroup = true;
  std::string FGuardedPermission;
  TzamUserEvent FOnUserAdded;
  TzamUserEvent FOnUserDeleted;
  TzamUserEvent FOnUserEdited;
  TzamGroupEvent FOnGroupAdded;
  TzamGroupEvent FOnGroupDeleted;
  TzamGroupEvent FOnGroupEdited;
  // Puts the highlight on the top-level item made from `name`, as a click on it would; false
  // when the tree has none.
  bool HighlightByName(TIWTreeView& tree, int& index, const std::string& name);

  // Command feedback (CommandFeedback.h), each a no-op while it is off.
  void Report(const std::string& text, bool refused = false);
  // Marks the item a command made or changed and has the browser scroll to it; the mark of
  // the one before goes.
  void MarkChanged(TIWTreeView& tree, TIWTreeViewItem* item);

  void UpdateConfirmations();
  // Shows the item a history entry names on its page, highlighted.
  void GoTo(const THistoryEntry& entry);

  std::unique_ptr<TEffectivePermissionsPanel> FEffective;
  std::unique_ptr<TNamedConfirmations> FConfirm;
  std::unique_ptr<THistoryPage> FHistory;
  std::unique_ptr<TAccountStatus> FStatus;   // null while the status is not shown
  std::unique_ptr<TLiveSecurityForm> FLive;  // null while off
  bool FStatusDirty = false;                 // the user trees were rebuilt
  TzamUserSessionsEvent FOnCountSessions, FOnSignOutEverywhere;
  // Puts the account marks back on an item whose look a command or click just set.
  void Restatus(TIWTreeViewItem* item);
  // The marked item, by its id: a rebuild makes fresh items without the mark anyway.
  TIWTreeView* FMarkedTree = nullptr;
  std::uint32_t FMarkedId = 0;
  // A member highlighted in tvGroupMembers before RefreshGroups dropped the members, for
  // RefreshMembership to put back once it has made them again.
  std::optional<TSecItemKey> FMemberHighlight;
  // What the member trees were last replayed from in full (RefreshUserTrees and
  // RefreshGroupTrees).
  std::weak_ptr<const void> FUserTrees, FGroupTrees;
};
