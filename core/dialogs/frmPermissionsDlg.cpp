#include "core/dialogs/frmPermissionsDlg.h"

#include <map>
#include <set>
#include <vector>

#include "core/dialogs/DialogLayout.h"

namespace {

enum { imgUser = 0, imgPermission = 1, imgGroup = 2 };

using detail::MakeDialogButton;

// The rows of `ds` as pairs of the two named columns, in table order; `second` may be empty.
std::vector<std::pair<std::string, std::string>> ReadPairs(TDataSet& ds, const std::string& first,
                                                           const std::string& second) {
  std::vector<std::pair<std::string, std::string>> rows;
  TField* a = ds.FieldByName(first);
  TField* b = second.empty() ? nullptr : ds.FieldByName(second);
  for (ds.First(); !ds.Eof(); ds.Next()) rows.emplace_back(a->AsString(), b ? b->AsString() : "");
  return rows;
}

// Fills `tree` with one top-level node per name of `tops` and, under each, the second column
// of the rows of `children` whose first column is that name.
void Fill(TTreeView& tree, const std::vector<std::string>& tops, int topImage,
          const std::vector<std::pair<std::string, std::string>>& children, int childImage) {
  std::vector<std::string> selected;
  for (TTreeNode* n = tree.Selected(); n; n = n->Parent())
    selected.insert(selected.begin(), n->Text());
  tree.Items().Clear();
  std::map<std::string, TTreeNode*> byName;
  for (const std::string& name : tops) {
    if (byName.count(name)) continue;
    TTreeNode* node = tree.Items().AddChild(nullptr, name);
    node->SetImageIndex(topImage);
    node->SetSelectedIndex(topImage);
    byName[name] = node;
  }
  for (const auto& [parent, child] : children) {
    auto it = byName.find(parent);
    if (it == byName.end()) continue;  // a row naming no listed subject is not shown
    TTreeNode* node = tree.Items().AddChild(it->second, child);
    node->SetImageIndex(childImage);
    node->SetSelectedIndex(childImage);
  }
  tree.FullExpand();
  TTreeNode* found = nullptr;
  for (const std::string& text : selected) {
    TTreeNode* n = found ? found->GetFirstChild() : tree.Items().GetFirstNode();
    while (n && n->Text() != text) n = n->GetNextSibling();
    if (!n) break;
    found = n;
  }
  tree.SetSelected(found);
}

std::vector<std::string> Firsts(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<std::string> r;
  for (const auto& row : rows) r.push_back(row.first);
  return r;
}

// The top-level node of the selection (the subject) and, when a child is selected, the child.
std::pair<TTreeNode*, TTreeNode*> Selection(const TTreeView& tree) {
  TTreeNode* n = tree.Selected();
  if (!n) return {nullptr, nullptr};
  if (n->Parent()) return {n->Parent(), n};
  return {n, nullptr};
}

}  // namespace

const TClassInfo& TfrmPermissionsDlg::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TfrmPermissionsDlg>("TfrmPermissionsDlg", &TForm::StaticClassInfo())
          .NoFactory()
          .Build();
  return info;
}

TfrmPermissionsDlg::TfrmPermissionsDlg(TComponent* owner) : TForm(owner) {
  detail::SetDialogFrame(*this, "Permissions");
  tvUsers = MakeComponent<TTreeView>(this, "tvUsers");
  tvGroups = MakeComponent<TTreeView>(this, "tvGroups");
  tvMembership = MakeComponent<TTreeView>(this, "tvMembership");
  tvPermissions = MakeComponent<TTreeView>(this, "tvPermissions");
  btGrantUser = MakeDialogButton(this, "btGrantUser", "Grant to User");
  btRevokeUser = MakeDialogButton(this, "btRevokeUser", "Revoke from User");
  btGrantGroup = MakeDialogButton(this, "btGrantGroup", "Grant to Group");
  btRevokeGroup = MakeDialogButton(this, "btRevokeGroup", "Revoke from Group");
  btAddMember = MakeDialogButton(this, "btAddMember", "Add Member");
  btRemoveMember = MakeDialogButton(this, "btRemoveMember", "Remove Member");
  btClose = MakeDialogButton(this, "btClose", "Close");
  btClose->SetModalResult(mrOk);
  btClose->SetDefault(true);
  lbStatus = MakeComponent<TLabel>(this, "lbStatus");

  btGrantUser->SetOnClick([this](TObject*) { GrantUser(); });
  btRevokeUser->SetOnClick([this](TObject*) { RevokeUser(); });
  btGrantGroup->SetOnClick([this](TObject*) { GrantGroup(); });
  btRevokeGroup->SetOnClick([this](TObject*) { RevokeGroup(); });
  btAddMember->SetOnClick([this](TObject*) { AddMember(); });
  btRemoveMember->SetOnClick([this](TObject*) { RemoveMember(); });
  SetOnShow([this](TObject*) { Refresh(); });
  DoCreate();
}

TfrmPermissionsDlg::~TfrmPermissionsDlg() = default;

TzamSecurityManager& TfrmPermissionsDlg::Manager() const {
  if (!FSecurityManager) throw Exception("The permissions dialog has no SecurityManager");
  return *FSecurityManager;
}

void TfrmPermissionsDlg::Refresh() {
  TzamSecurityManager& m = Manager();
  TzamUserBindary& users = *m.UserBindary();
  TzamUserAccessBindary& userGrants = *users.UserPermissions();
  TzamGroupBindary& groups = *m.GroupBindary();
  TzamGroupAccessBindary& groupGrants = *groups.GroupPermissions();
  TzamGroupMembershipBindary& members = *groups.GroupMembershipBindary();
  TzamPermissionBindary& permissions = *m.PermissionBindary();

  const auto userRows = ReadPairs(users.RequireDataSet(), users.UserNameField(), "");
  const auto userGrantRows = ReadPairs(userGrants.RequireDataSet(), userGrants.UserNameField(),
                                       userGrants.PermissionField());
  const auto groupRows = ReadPairs(groups.RequireDataSet(), groups.GroupNameField(), "");
  const auto groupGrantRows = ReadPairs(groupGrants.RequireDataSet(), groupGrants.GroupNameField(),
                                        groupGrants.PermissionField());
  const auto memberRows =
      ReadPairs(members.RequireDataSet(), members.GroupNameField(), members.UserNameField());
  const auto permissionRows =
      ReadPairs(permissions.RequireDataSet(), permissions.PermissionNameField(), "");

  Fill(*tvUsers, Firsts(userRows), imgUser, userGrantRows, imgPermission);
  Fill(*tvGroups, Firsts(groupRows), imgGroup, groupGrantRows, imgPermission);
  Fill(*tvMembership, Firsts(groupRows), imgGroup, memberRows, imgUser);
  Fill(*tvPermissions, Firsts(permissionRows), imgPermission, {}, imgPermission);
}

void TfrmPermissionsDlg::GrantUser() {
  auto [user, grant] = Selection(*tvUsers);
  TTreeNode* permission = tvPermissions->Selected();
  if (!user || !permission) return Status("Select a user and a permission.");
  TzamUserBindary& users = *Manager().UserBindary();
  const bool added = users.LocateKey(TVariant(user->Text())) &&
                     users.UserPermissions()->AddAccess(user->Text(), permission->Text());
  Status(added ? "Granted " + permission->Text() + " to " + user->Text() + "."
               : "Nothing changed: " + user->Text() + " already holds " + permission->Text() +
                     ", or one of them is unknown.");
  Refresh();
}

void TfrmPermissionsDlg::RevokeUser() {
  auto [user, grant] = Selection(*tvUsers);
  if (!grant) return Status("Select a permission under a user.");
  const std::string u = user->Text(), p = grant->Text();
  Manager().UserBindary()->UserPermissions()->RemoveAccess(u, p);
  Status("Revoked " + p + " from " + u + ".");
  Refresh();
}

void TfrmPermissionsDlg::GrantGroup() {
  auto [group, grant] = Selection(*tvGroups);
  TTreeNode* permission = tvPermissions->Selected();
  if (!group || !permission) return Status("Select a group and a permission.");
  TzamGroupBindary& groups = *Manager().GroupBindary();
  const bool added = groups.LocateKey(TVariant(group->Text())) &&
                     groups.GroupPermissions()->AddAccess(group->Text(), permission->Text());
  Status(added ? "Granted " + permission->Text() + " to " + group->Text() + "."
               : "Nothing changed: " + group->Text() + " already holds " + permission->Text() +
                     ", or one of them is unknown.");
  Refresh();
}

void TfrmPermissionsDlg::RevokeGroup() {
  auto [group, grant] = Selection(*tvGroups);
  if (!grant) return Status("Select a permission under a group.");
  const std::string g = group->Text(), p = grant->Text();
  Manager().GroupBindary()->GroupPermissions()->RemoveAccess(g, p);
  Status("Revoked " + p + " from " + g + ".");
  Refresh();
}

void TfrmPermissionsDlg::AddMember() {
  auto [user, grant] = Selection(*tvUsers);
  auto [group, member] = Selection(*tvMembership);
  if (!user || !group) return Status("Select a user and a group.");
  TzamGroupBindary& groups = *Manager().GroupBindary();
  const bool added = groups.LocateKey(TVariant(group->Text())) &&
                     groups.GroupMembershipBindary()->AddMember(user->Text(), group->Text());
  Status(added ? "Added " + user->Text() + " to " + group->Text() + "."
               : "Nothing changed: " + user->Text() + " already belongs to " + group->Text() +
                     ", or one of them is unknown.");
  Refresh();
}

void TfrmPermissionsDlg::RemoveMember() {
  auto [group, member] = Selection(*tvMembership);
  if (!member) return Status("Select a member under a group.");
  const std::string g = group->Text(), u = member->Text();
  Manager().GroupBindary()->GroupMembershipBindary()->RemoveMember(u, g);
  Status("Removed " + u + " from " + g + ".");
  Refresh();
}
