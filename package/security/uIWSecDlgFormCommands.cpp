// The security form's buttons: record commands, grants, memberships and Close.
#include "core/SecurityManager.h"
#include "package/security/CommandFeedback.h"
#include "package/security/EffectivePermissions.h"
#include "package/security/TreeViewSink.h"
#include "package/security/uIWSecDlgForm.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/Application.h"

namespace {

// An editor that is not shown yet belongs to nobody the user can reach: a failure while it
// is prepared frees it again.
template <class Editor, class Body>
void PrepareAndShow(Editor* editor, Body&& body) {
  try {
    body();
  } catch (...) {
    delete editor;
    throw;
  }
  editor->Show();
}

// Writes the defaults of a new user: each only when its field property is set and names a
// field of the dataset.
void WriteNewUserDefaults(TDataSet& users, const TzamUserBindary& binding) {
  auto field = [&users](const std::string& name) {
    return name.empty() ? nullptr : users.FindField(name);
  };
  if (TField* f = field(binding.AccessCountField())) f->SetAsInteger(0);
  if (TField* f = field(binding.CreatedDateField())) f->SetAsDateTime(Date());
  if (TField* f = field(binding.CreatedTimeField())) f->SetAsDateTime(Time());
  if (TField* f = field(binding.EnabledField())) {
    switch (f->DataType()) {
      case ftString:
      case ftWideString:
        f->SetAsString("T");
        break;
      case ftInteger:
        f->SetAsInteger(1);
        break;
      case ftBoolean:
        f->SetAsBoolean(true);
        break;
      default:  // ftSmallint and every other type: left as the database fills it
        break;
    }
  }
}

using TAccessChange = TzamSecurityManager::TzamAccessChange;

// Refuses a change after which nobody enabled would hold the guarded permission any more,
// read from the current tables. When nobody holds it already, there is nothing to keep.
// `refused` hears the reason first (the status line says it too).
template <class Refused>
void KeepHolder(TzamSecurityManager& manager, const std::string& guarded,
                const TAccessChange& change, Refused&& refused) {
  if (guarded.empty()) return;
  if (manager.HoldersOf(guarded).empty()) return;
  if (manager.HoldersOf(guarded, change).empty()) {
    const std::string why = "This would leave nobody with the permission \"" + guarded + "\".";
    refused(why);
    throw Exception(why);
  }
}

}  // namespace

// --- Users page -----------------------------------------------------------------------------

TIWEditUserForm* TIWSecDlgForm::CreateUserEditor() {
  TzamUserBindary& binding = *Manager().UserBindary();
  TDataSet& users = binding.RequireDataSet();
  TIWEditUserForm* editor = CreateIWForm<TIWEditUserForm>();
  editor->edUserName->SetDataField(binding.GetUserNameField());
  editor->edFullName->SetDataField(binding.FullNameField());
  editor->lbAccessCount->SetDataField(binding.AccessCountField());
  editor->lbCreatedDate->SetDataField(binding.CreatedDateField());
  editor->lbLastAccess->SetDataField(binding.LastAccessField());
  editor->cbEnabled->SetDataField(binding.EnabledField());
  editor->dsUsers->SetDataSet(&users);
  editor->SetSecurityManager(FSecurityManager);
  editor->SetOnChange([this](TObject* s, std::string name) { RefreshFromUserSubForm(s, name); });
  return editor;
}

void TIWSecDlgForm::btAddUserClick(TObject*) {
  if (!FCanAddUser) return;
  TzamUserBindary& binding = *Manager().UserBindary();
  TDataSet& users = binding.RequireDataSet();
  TIWEditUserForm* editor = CreateUserEditor();
  PrepareAndShow(editor, [&] {
    users.Append();
    try {
      WriteNewUserDefaults(users, binding);
    } catch (...) {
      // A half-filled new record must not be posted by the next move of the cursor.
      users.Cancel();
      throw;
    }
    FUserState = userAdd;
  });
}

void TIWSecDlgForm::btEditUserClick(TObject*) {
  if (!FCanEditUser) return;
  if (TIWTreeViewItem* highlighted = Highlighted(*tvUsers, tvUsersIndex))
    tvUsers->SetSelected(highlighted);
  TIWTreeViewItem* selected = tvUsers->Selected();
  if (!selected) return;
  // A grant stands for its user. The highlight and the tree's selected item both stay on the
  // grant: the commands read the selected item, the buttons the highlight, and after the
  // editor they must still agree.
  if (selected->Parent()) selected = selected->Parent();
  TzamUserBindary& binding = *Manager().UserBindary();
  const std::string storedName = SecItemName(*selected);
  if (!binding.LocateKey(storedName)) return;
  TIWEditUserForm* editor = CreateUserEditor();
  if (!FGuardedPermission.empty()) {
    editor->SetOnBeforeWrite([this, storedName](TObject*, const std::string&) {
      // Grants and memberships name the user, so a renamed or disabled record gives up
      // whatever its stored name held.
      TzamUserBindary& users = *Manager().UserBindary();
      TDataSet& record = users.RequireDataSet();
      if (record.FieldByName(users.GetUserNameField())->AsString() == storedName &&
          Manager().Enabled(record))
        return;
      TAccessChange change;
      change.Users.push_back(storedName);
      // The editor stays open and says why; the form's status line is not in sight.
      KeepHolder(Manager(), FGuardedPermission, change, [](const std::string&) {});
    });
  }
  PrepareAndShow(editor, [&] {
    FUserState = userEdit;
    binding.RequireDataSet().Edit();
  });
}

void TIWSecDlgForm::btRemoveClick(TObject*) {
  if (!FCanDeleteUser) return;
  TIWTreeViewItem* selected = tvUsers->Selected();
  if (!selected || selected->Parent()) return;
  const std::string name = SecItemName(*selected);
  TzamSecurityManager& manager = Manager();
  TAccessChange change;
  change.Users.push_back(name);
  KeepHolder(manager, FGuardedPermission, change,
             [this](const std::string& why) { Report(why, true); });
  const TDependentRows rows = ShowCommandFeedback() ? RowsOfUser(manager, name) : TDependentRows{};
  // Grants and memberships go with the record: a user made later under the name starts
  // with none of them.
  const bool removed = manager.RemoveUser(name);
  if (removed)
    Report(feedback::RemovedUser(name, rows.Grants, rows.Memberships));
  else
    Report(feedback::NotFound("user", name), true);
  if (removed && FOnUserDeleted) {
    TzamUserEvent event = FOnUserDeleted;
    event(this, name);
  }
  tvUsersIndex = -1;
  RefreshUsers();
  RefreshGroups();
  RefreshMembership();
}

void TIWSecDlgForm::btAddPermissonClick(TObject*) {
  TIWTreeViewItem* selected = tvUsers->Selected();
  TIWTreeViewItem* permission = tvPermissions->Selected();
  if (!selected || !permission) return;
  TIWTreeViewItem* user = TopLevelAncestor(selected);
  TzamUserBindary& binding = *Manager().UserBindary();
  const std::string& name = SecItemName(*user);
  const std::string& perm = SecItemName(*permission);
  if (!binding.LocateKey(name)) return Report(feedback::NotFound("user", name), true);
  if (!binding.UserPermissions()->AddAccess(name, perm))
    return Report(ShowCommandFeedback() && HoldsDirectly(Manager(), name, perm)
                      ? feedback::AlreadyHolds(name, perm)
                      : feedback::NotGranted(perm, name),
                  true);
  TIWTreeViewItem* grant = AddSecTreeItem(*tvUsers, user, perm, kPermissionLeaf);
  Report(feedback::Granted(perm, name, false));
  MarkChanged(*tvUsers, grant);
}

void TIWSecDlgForm::btRemovePermissionClick(TObject*) {
  TIWTreeViewItem* selected = tvUsers->Selected();
  if (!selected || !selected->Parent()) return;
  TIWTreeViewItem* user = selected->Parent();
  TzamUserBindary& binding = *Manager().UserBindary();
  const std::string name = SecItemName(*user);
  const std::string perm = SecItemName(*selected);
  if (!binding.LocateKey(name)) return Report(feedback::NotFound("user", name), true);
  TAccessChange change;
  change.UserGrants.emplace_back(name, perm);
  KeepHolder(Manager(), FGuardedPermission, change,
             [this](const std::string& why) { Report(why, true); });
  if (!binding.UserPermissions()->RemoveAccess(name, perm))
    return Report(feedback::NotRevoked(perm, name), true);
  Report(feedback::Revoked(perm, name, false));
  selected->Free();
  tvUsers->SetSelected(nullptr);
  tvUsersIndex = -1;
}

// --- Groups page ----------------------------------------------------------------------------

TIWEditGroupForm* TIWSecDlgForm::CreateGroupEditor() {
  TzamGroupBindary& binding = *Manager().GroupBindary();
  TDataSet& groups = binding.RequireDataSet();
  TIWEditGroupForm* editor = CreateIWForm<TIWEditGroupForm>();
  editor->edGroupName->SetDataField(binding.GetGroupNameField());
  editor->edGroupDescription->SetDataField(binding.GroupDescriptionField());
  editor->dsGroups->SetDataSet(&groups);
  return editor;
}

void TIWSecDlgForm::btAddGroupClick(TObject*) {
  if (!FCanAddGroup) return;
  TDataSet& groups = Manager().GroupBindary()->RequireDataSet();
  TIWEditGroupForm* editor = CreateGroupEditor();
  PrepareAndShow(editor, [&] {
    groups.Append();
    editor->SetOnChange([this](TObject* s, std::string name) { RefreshFromGroupSubForm(s, name); });
    FGroupState = groupAdd;
  });
}

void TIWSecDlgForm::btEditGroupClick(TObject*) {
  if (!FCanEditGroup) return;
  if (TIWTreeViewItem* highlighted = Highlighted(*tvGroups, tvGroupsIndex))
    tvGroups->SetSelected(highlighted);
  TIWTreeViewItem* selected = tvGroups->Selected();
  if (!selected || selected->Parent()) return;  // a highlighted grant leads nowhere here
  TzamGroupBindary& binding = *Manager().GroupBindary();
  if (!binding.LocateKey(SecItemName(*selected))) return;
  TIWEditGroupForm* editor = CreateGroupEditor();
  PrepareAndShow(editor, [&] {
    binding.RequireDataSet().Edit();
    editor->SetOnChange([this](TObject* s, std::string name) { RefreshFromGroupSubForm(s, name); });
    FGroupState = groupEdit;
  });
}

void TIWSecDlgForm::btRemovePermGroupClick(TObject*) {
  TIWTreeViewItem* selected = tvGroups->Selected();
  if (!selected) return;
  TzamGroupBindary& binding = *Manager().GroupBindary();
  if (!selected->Parent()) {
    if (!FCanDeleteGroup) return;
    const std::string name = SecItemName(*selected);
    TAccessChange change;
    change.Groups.push_back(name);
    KeepHolder(Manager(), FGuardedPermission, change,
               [this](const std::string& why) { Report(why, true); });
    const TDependentRows rows =
        ShowCommandFeedback() ? RowsOfGroup(Manager(), name) : TDependentRows{};
    // With its grants and memberships, so that a group made later under the name is empty.
    const bool removed = Manager().RemoveGroup(name);
    if (removed)
      Report(feedback::RemovedGroup(name, rows.Grants, rows.Memberships));
    else
      Report(feedback::NotFound("group", name), true);
    if (removed && FOnGroupDeleted) {
      TzamGroupEvent event = FOnGroupDeleted;
      event(this, name);
    }
    tvGroupsIndex = -1;
    RefreshGroups();
    RefreshMembership();
    return;
  }
  TIWTreeViewItem* group = selected->Parent();
  const std::string name = SecItemName(*group);
  const std::string perm = SecItemName(*selected);
  if (!binding.LocateKey(name)) return Report(feedback::NotFound("group", name), true);
  TAccessChange change;
  change.GroupGrants.emplace_back(name, perm);
  KeepHolder(Manager(), FGuardedPermission, change,
             [this](const std::string& why) { Report(why, true); });
  if (!binding.GroupPermissions()->RemoveAccess(name, perm))
    return Report(feedback::NotRevoked(perm, name), true);
  Report(feedback::Revoked(perm, name, true));
  selected->Free();
  tvGroups->SetSelected(nullptr);
  tvGroupsIndex = -1;
}

void TIWSecDlgForm::btAddPermGroupClick(TObject*) {
  TIWTreeViewItem* selected = tvGroups->Selected();
  TIWTreeViewItem* permission = tvPermGroups->Selected();
  if (!selected || !permission) return;
  TIWTreeViewItem* group = TopLevelAncestor(selected);
  TzamGroupBindary& binding = *Manager().GroupBindary();
  const std::string& name = SecItemName(*group);
  const std::string& perm = SecItemName(*permission);
  if (!binding.LocateKey(name)) return Report(feedback::NotFound("group", name), true);
  if (!binding.GroupPermissions()->AddAccess(name, perm))
    return Report(ShowCommandFeedback() && GroupHolds(Manager(), name, perm)
                      ? feedback::AlreadyHolds(name, perm)
                      : feedback::NotGranted(perm, name),
                  true);
  TIWTreeViewItem* grant = AddSecTreeItem(*tvGroups, group, perm, kPermissionLeaf);
  Report(feedback::Granted(perm, name, true));
  MarkChanged(*tvGroups, grant);
}

// --- Membership page ------------------------------------------------------------------------

void TIWSecDlgForm::btAddPermMembersClick(TObject*) {
  TIWTreeViewItem* user = tvUserMembers->Selected();
  TIWTreeViewItem* selected = tvGroupMembers->Selected();
  if (!user || !selected) return;
  TIWTreeViewItem* group = TopLevelAncestor(selected);
  TzamGroupBindary& binding = *Manager().GroupBindary();
  const std::string& name = SecItemName(*group);
  const std::string& member = SecItemName(*user);
  if (!binding.LocateKey(name)) return Report(feedback::NotFound("group", name), true);
  if (!binding.GroupMembershipBindary()->AddMember(member, name))
    return Report(ShowCommandFeedback() && IsMember(Manager(), member, name)
                      ? feedback::AlreadyMember(member, name)
                      : "Could not add " + member + " to " + name + ".",
                  true);
  TIWTreeViewItem* item = AddSecTreeItem(*tvGroupMembers, group, member, kUserLeaf);
  Report(feedback::AddedMember(member, name));
  MarkChanged(*tvGroupMembers, item);
}

void TIWSecDlgForm::btRemovePermMembersClick(TObject*) {
  TIWTreeViewItem* selected = tvGroupMembers->Selected();
  if (!selected || !selected->Parent()) return;
  TAccessChange change;
  change.Memberships.emplace_back(SecItemName(*selected), SecItemName(*selected->Parent()));
  KeepHolder(Manager(), FGuardedPermission, change,
             [this](const std::string& why) { Report(why, true); });
  const std::string member = SecItemName(*selected);
  const std::string group = SecItemName(*selected->Parent());
  if (Manager().GroupBindary()->GroupMembershipBindary()->RemoveMember(member, group))
    Report(feedback::RemovedMember(member, group));
  else
    Report(feedback::NotMember(member, group), true);
  RefreshGroups();
  RefreshMembership();
}

void TIWSecDlgForm::btRemoveMembersClick(TObject*) {
  if (!FCanDeleteUser) return;
  TIWTreeViewItem* selected = tvUserMembers->Selected();
  if (!selected) return;
  const std::string name = SecItemName(*selected);
  TAccessChange change;
  change.Users.push_back(name);
  KeepHolder(Manager(), FGuardedPermission, change,
             [this](const std::string& why) { Report(why, true); });
  const TDependentRows rows =
      ShowCommandFeedback() ? RowsOfUser(Manager(), name) : TDependentRows{};
  // As Remove User, grants and memberships included, but without its event.
  if (!Manager().RemoveUser(name)) return Report(feedback::NotFound("user", name), true);
  Report(feedback::RemovedUser(name, rows.Grants, rows.Memberships));
  RefreshUsers();
  RefreshGroups();
  RefreshMembership();
}

void TIWSecDlgForm::btUnlockClick(TObject*) {
  if (!FStatus) return;
  TIWTreeViewItem* selected = Highlighted(*tvUsers, tvUsersIndex);
  if (!selected) return;
  const std::string name = SecItemName(*TopLevelAncestor(selected));
  TzamSecurityManager& manager = Manager();
  const bool signIn = manager.LoginThrottle().Unlock(name);
  const bool password = manager.PasswordThrottle().Unlock(name);
  if (signIn || password)
    Report("Unlocked sign-in for " + name + ".");
  else
    Report("Sign-in for " + name + " is not locked.", true);
}

void TIWSecDlgForm::btSignOutEverywhereClick(TObject*) {
  if (!FStatus || !FOnSignOutEverywhere) return;
  TIWTreeViewItem* selected = Highlighted(*tvUsers, tvUsersIndex);
  if (!selected) return;
  const std::string name = SecItemName(*TopLevelAncestor(selected));
  int ended = 0;
  TzamUserSessionsEvent signOut = FOnSignOutEverywhere;  // the handler may outlive a change
  signOut(this, name, ended);
  if (ended > 0)
    Report("Signed " + name + " out of " + feedback::Count(ended, "session", "sessions") + ".");
  else
    Report(name + " is not signed in anywhere.", true);
}

void TIWSecDlgForm::btCloseClick(TObject*) {
  if (TIWApplication* app = GetWebApplication())
    if (TIWAppForm* active = app->GetActiveForm()) active->Release();
}
