#include "package/security/uIWSecDlg.h"

#include "core/SecurityManager.h"
#include "package/foundation/RequiredPermission.h"
#include "package/security/uIWSecDlgForm.h"
#include "platform/rtl/SysUtils.h"

const TClassInfo& TzamIWSecurityDlg::StaticClassInfo() {
  using C = TzamIWSecurityDlg;
  static const TClassInfo info =
      TClassBuilder<C>("TzamIWSecurityDlg", &TComponent::StaticClassInfo())
          .Boolean("CanAddUser", &C::CanAddUser, &C::SetCanAddUser, true)
          .Boolean("CanDeleteUser", &C::CanDeleteUser, &C::SetCanDeleteUser, true)
          .Boolean("CanEditUser", &C::CanEditUser, &C::SetCanEditUser, true)
          .Boolean("CanAddGroup", &C::CanAddGroup, &C::SetCanAddGroup, true)
          .Boolean("CanDeleteGroup", &C::CanDeleteGroup, &C::SetCanDeleteGroup, true)
          .Boolean("CanEditGroup", &C::CanEditGroup, &C::SetCanEditGroup, true)
          // No defaults: a caption is stored whenever it is not empty, so an emptied one comes
          // back as its initial value when the host form is read again.
          .String("FormCaption", &C::FormCaption, &C::SetFormCaption)
          .String("UsersCaption", &C::UsersCaption, &C::SetUsersCaption)
          .String("GroupsCaption", &C::GroupsCaption, &C::SetGroupsCaption)
          .String("MembershipCaption", &C::MembershipCaption, &C::SetMembershipCaption)
          .Boolean("ShowGroups", &C::ShowGroups, &C::SetShowGroups, true)
          .Boolean("ShowFindBoxes", &C::ShowFindBoxes, &C::SetShowFindBoxes)
          .Boolean("ShowEffectivePermissions", &C::ShowEffectivePermissions,
                   &C::SetShowEffectivePermissions)
          .Boolean("ShowCommandFeedback", &C::ShowCommandFeedback, &C::SetShowCommandFeedback)
          .Boolean("NamedConfirmations", &C::NamedConfirmations, &C::SetNamedConfirmations)
          .Boolean("ShowHistory", &C::ShowHistory, &C::SetShowHistory)
          .Boolean("ShowAccountStatus", &C::ShowAccountStatus, &C::SetShowAccountStatus)
          .Boolean("LiveUpdates", &C::LiveUpdates, &C::SetLiveUpdates)
          .String("RequiredPermission", &C::RequiredPermission, &C::SetRequiredPermission)
          .String("GuardedPermission", &C::GuardedPermission, &C::SetGuardedPermission)
          .Component<TzamSecurityManager>("SecurityManager", &C::SecurityManager,
                                          &C::SetSecurityManager)
          .Event("OnUserAdded", &C::OnUserAdded, &C::SetOnUserAdded)
          .Event("OnUserDeleted", &C::OnUserDeleted, &C::SetOnUserDeleted)
          .Event("OnUserEdited", &C::OnUserEdited, &C::SetOnUserEdited)
          .Event("OnGroupAdded", &C::OnGroupAdded, &C::SetOnGroupAdded)
          .Event("OnGroupDeleted", &C::OnGroupDeleted, &C::SetOnGroupDeleted)
          .Event("OnGroupEdited", &C::OnGroupEdited, &C::SetOnGroupEdited)
          .Build();
  return info;
}

TzamIWSecurityDlg::TzamIWSecurityDlg(TComponent* owner) : TComponent(owner) {}

TzamIWSecurityDlg::~TzamIWSecurityDlg() = default;

void TzamIWSecurityDlg::SetSecurityManager(TzamSecurityManager* value) {
  if (value == FSecurityManager) return;
  // Watched whoever owns it, so the reference never outlives the manager.
  if (FSecurityManager) FSecurityManager->RemoveFreeNotification(this);
  FSecurityManager = value;
  if (FSecurityManager) FSecurityManager->FreeNotification(this);
}

void TzamIWSecurityDlg::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FSecurityManager) FSecurityManager = nullptr;
}

bool TzamIWSecurityDlg::Execute() {
  if (!FSecurityManager) throw Exception("You must specify a Security Controller");
  RequirePermission(FSecurityManager, FRequiredPermission);
  TIWSecDlgForm* form = CreateIWForm<TIWSecDlgForm>();
  try {
    TzamUserBindary& users = *FSecurityManager->UserBindary();
    TzamGroupBindary& groups = *FSecurityManager->GroupBindary();
    for (TzamBindary* binding : std::initializer_list<TzamBindary*>{
             &users, users.UserPermissions(), FSecurityManager->PermissionBindary(), &groups,
             groups.GroupPermissions(), groups.GroupMembershipBindary()}) {
      TDataSet& ds = binding->RequireDataSet();
      if (!ds.Active()) ds.Open();
    }
    form->SetSecurityManager(FSecurityManager);
    form->SetEventTarget(this);
    form->SetOnUserAdded([this](TObject* s, std::string n) { TriggerUserAdded(s, n); });
    form->SetOnUserDeleted([this](TObject* s, std::string n) { TriggerUserDeleted(s, n); });
    form->SetOnUserEdited([this](TObject* s, std::string n) { TriggerUserEdited(s, n); });
    form->SetOnGroupAdded([this](TObject* s, std::string n) { TriggerGroupAdded(s, n); });
    form->SetOnGroupDeleted([this](TObject* s, std::string n) { TriggerGroupDeleted(s, n); });
    form->SetOnGroupEdited([this](TObject* s, std::string n) { TriggerGroupEdited(s, n); });
    form->IWTabControl1Page1->SetVisible(FShowGroups);
    form->IWTabControl1Page2->SetVisible(FShowGroups);
    form->SetShowFindBoxes(FShowFindBoxes);
    form->SetShowEffectivePermissions(FShowEffectivePermissions);
    form->SetShowCommandFeedback(FShowCommandFeedback);
    form->SetNamedConfirmations(FNamedConfirmations);
    form->SetShowHistory(FShowHistory);
    // The host's handlers as they are now; the launcher's own outlive neither it nor them.
    form->SetSessionEvents(FOnCountSessions, FOnSignOutEverywhere);
    form->SetShowAccountStatus(FShowAccountStatus);
    form->SetLiveUpdates(FLiveUpdates);
    form->IWTabControl1Page0->SetTitle(FUsersCaption);
    form->IWTabControl1Page1->SetTitle(FGroupsCaption);
    form->IWTabControl1Page2->SetTitle(FMembershipCaption);
    form->SetTitle(FFormCaption);
    form->SetCanAddUser(FCanAddUser);
    form->SetCanEditUser(FCanEditUser);
    form->SetCanDeleteUser(FCanDeleteUser);
    form->SetCanAddGroup(FCanAddGroup);
    form->SetCanEditGroup(FCanEditGroup);
    form->SetCanDeleteGroup(FCanDeleteGroup);
    form->SetGuardedPermission(FGuardedPermission);
    // The form's own reference: it outlives this component when the host form goes first.
    InstallPermissionCheck(
        *form, [form] { return form->SecurityManager(); }, FRequiredPermission);
    form->Show();  // raises outside a web session's request
  } catch (...) {
    delete form;  // never shown: nobody can refer to it yet
    throw;
  }
  return false;
}

void TzamIWSecurityDlg::TriggerUserAdded(TObject*, std::string UserName) {
  if (FOnUserAdded) FOnUserAdded(this, UserName);
}
void TzamIWSecurityDlg::TriggerUserDeleted(TObject*, std::string UserName) {
  if (FOnUserDeleted) FOnUserDeleted(this, UserName);
}
void TzamIWSecurityDlg::TriggerUserEdited(TObject*, std::string UserName) {
  if (FOnUserEdited) FOnUserEdited(this, UserName);
}
void TzamIWSecurityDlg::TriggerGroupAdded(TObject*, std::string GroupName) {
  if (FOnGroupAdded) FOnGroupAdded(this, GroupName);
}
void TzamIWSecurityDlg::TriggerGroupDeleted(TObject*, std::string GroupName) {
  if (FOnGroupDeleted) FOnGroupDeleted(this, GroupName);
}
void TzamIWSecurityDlg::TriggerGroupEdited(TObject*, std::string GroupName) {
  if (FOnGroupEdited) FOnGroupEdited(this, GroupName);
}
