// TzamIWSecurityDlg: the non-visual component through which a web application opens the
// security administration form for the current session.
//
// Place it on a form (or create it in code), point SecurityManager at the core's manager and
// call Execute. Execute opens a fresh TIWSecDlgForm on top of the session's forms and returns
// at once; from then on the form works alone and the component only relays the form's six
// change notifications to its own events, with itself as Sender.
//
// RequiredPermission, when set, is what the signed-in user of SecurityManager must hold:
// Execute refuses without it, and the opened form checks it again before every event and
// page load of the session, also while one of its editors is on top: once it is no longer
// held, the form and its editors close and the form below shows why (TIWAppForm::
// OnCheckRights). Empty (the default) checks nothing.
//
// Lifetime: the component keeps no reference to the forms it opens. A form it opened
// forgets the relays when the component is destroyed first, and the component forgets its
// manager when the manager is destroyed (whoever owns it).
//
// Thread safety: none; it belongs to the session whose request thread calls Execute.
#pragma once

#include <string>

#include "package/security/UserSessions.h"
#include "package/security/uIWEditGroupForm.h"
#include "package/security/uIWEditUserForm.h"
#include "platform/rtl/Classes.h"

class TzamSecurityManager;
class TIWSecDlgForm;

class TzamIWSecurityDlg : public TComponent {
 public:
  explicit TzamIWSecurityDlg(TComponent* owner);
  ~TzamIWSecurityDlg() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Opens the security form for the current web session and shows it; returns False, also
  // when the form opened. Raises Exception "You must specify a Security Controller" without
  // a SecurityManager, then `You do not have the permission "P".` when RequiredPermission is
  // set and not held (nothing is created either time), and whatever opening one of the six tables
  // raises (the new form is then destroyed, never shown).
  // REQUIRES: called while serving a request of a web session.
  bool Execute();

  // A False setting keeps its button disabled for the whole life of the opened form.
  bool CanAddUser() const { return FCanAddUser; }
  void SetCanAddUser(bool v) { FCanAddUser = v; }
  bool CanDeleteUser() const { return FCanDeleteUser; }
  void SetCanDeleteUser(bool v) { FCanDeleteUser = v; }
  bool CanEditUser() const { return FCanEditUser; }
  void SetCanEditUser(bool v) { FCanEditUser = v; }
  bool CanAddGroup() const { return FCanAddGroup; }
  void SetCanAddGroup(bool v) { FCanAddGroup = v; }
  bool CanDeleteGroup() const { return FCanDeleteGroup; }
  void SetCanDeleteGroup(bool v) { FCanDeleteGroup = v; }
  bool CanEditGroup() const { return FCanEditGroup; }
  void SetCanEditGroup(bool v) { FCanEditGroup = v; }
  const std::string& FormCaption() const { return FFormCaption; }
  void SetFormCaption(const std::string& v) { FFormCaption = v; }
  const std::string& UsersCaption() const { return FUsersCaption; }
  void SetUsersCaption(const std::string& v) { FUsersCaption = v; }
  const std::string& GroupsCaption() const { return FGroupsCaption; }
  void SetGroupsCaption(const std::string& v) { FGroupsCaption = v; }
  const std::string& MembershipCaption() const { return FMembershipCaption; }
  void SetMembershipCaption(const std::string& v) { FMembershipCaption = v; }
  // Visibility of the Groups and Membership pages.
  bool ShowGroups() const { return FShowGroups; }
  void SetShowGroups(bool v) { FShowGroups = v; }
  // A find box above each of the form's trees, for long lists (off by default: the form's
  // classic layout).
  bool ShowFindBoxes() const { return FShowFindBoxes; }
  void SetShowFindBoxes(bool v) { FShowFindBoxes = v; }
  // Panels under the Users page's trees: every permission of the highlighted user and every
  // holder of the highlighted permission, with where each comes from (off by default).
  bool ShowEffectivePermissions() const { return FShowEffectivePermissions; }
  void SetShowEffectivePermissions(bool v) { FShowEffectivePermissions = v; }
  // A status line after every command saying what it did or why it was refused, announced
  // to screen readers, with the item it made or changed marked and scrolled to (off by
  // default).
  bool ShowCommandFeedback() const { return FShowCommandFeedback; }
  void SetShowCommandFeedback(bool v) { FShowCommandFeedback = v; }
  // Confirmation boxes that name what each removal takes ("Remove user clerk, their 12 grants
  // and 2 group memberships?"); off by default: the fixed texts.
  bool NamedConfirmations() const { return FNamedConfirmations; }
  void SetNamedConfirmations(bool v) { FNamedConfirmations = v; }
  // A History page with the audit trail, newest first, filterable by user, group,
  // permission or who made the change (off by default).
  bool ShowHistory() const { return FShowHistory; }
  void SetShowHistory(bool v) { FShowHistory = v; }
  // Disabled users greyed and marked in the user trees, users whose sign-in is locked by
  // failed attempts marked, with an Unlock command on the Users page (off by default).
  bool ShowAccountStatus() const { return FShowAccountStatus; }
  void SetShowAccountStatus(bool v) { FShowAccountStatus = v; }
  // What other administrators (other sessions, other servers on the same PostgreSQL
  // tables) change shows in the open form within a second, without a click, pushed over an
  // event stream of the page (off by default: the form shows it after a command of its own).
  bool LiveUpdates() const { return FLiveUpdates; }
  void SetLiveUpdates(bool v) { FLiveUpdates = v; }
  // The host's count and ending of a user's sessions (UserSessions.h): with both set and the
  // account status shown, the Users page offers "Sign out everywhere". Not streamed.
  const TzamUserSessionsEvent& OnCountSessions() const { return FOnCountSessions; }
  void SetOnCountSessions(TzamUserSessionsEvent h) { FOnCountSessions = std::move(h); }
  const TzamUserSessionsEvent& OnSignOutEverywhere() const { return FOnSignOutEverywhere; }
  void SetOnSignOutEverywhere(TzamUserSessionsEvent h) { FOnSignOutEverywhere = std::move(h); }
  // The permission the form's commands must leave with at least one enabled user (directly
  // or through a group): a command that would take it from the last one is refused with
  // `This would leave nobody with the permission "P".` and changes nothing. "" (the
  // default): nothing is guarded.
  const std::string& GuardedPermission() const { return FGuardedPermission; }
  void SetGuardedPermission(const std::string& v) { FGuardedPermission = v; }
  // The permission the form needs (see the class comment); "" for none.
  const std::string& RequiredPermission() const { return FRequiredPermission; }
  void SetRequiredPermission(const std::string& v) { FRequiredPermission = v; }
  TzamSecurityManager* SecurityManager() const { return FSecurityManager; }
  // Stores the reference; opens nothing.
  void SetSecurityManager(TzamSecurityManager* value);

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

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // The form's events land here; Sender (the form) is replaced by this component.
  void TriggerUserAdded(TObject* Sender, std::string UserName);
  void TriggerUserDeleted(TObject* Sender, std::string UserName);
  void TriggerUserEdited(TObject* Sender, std::string UserName);
  void TriggerGroupAdded(TObject* Sender, std::string GroupName);
  void TriggerGroupDeleted(TObject* Sender, std::string GroupName);
  void TriggerGroupEdited(TObject* Sender, std::string GroupName);

  bool FCanAddUser = true;
  bool FCanDeleteUser = true;
  bool FCanEditUser = true;
  bool FCanAddGroup = true;
  bool FCanDeleteGroup = true;
  bool FCanEditGroup = true;
  std::string FFormCaption = "Security Settings";
  std::string FUsersCaption = "Users";
  std::string FGroupsCaption = "Groups";
  std::string FMembershipCaption = "Membership";
  bool FShowGroups = true;
  bool FShowFindBoxes = false;
  bool FShowEffectivePermissions = false;
  bool FShowCommandFeedback = false;
  bool FNamedConfirmations = false;
  bool FShowHistory = false;
  bool FLiveUpdates = false;
  bool FShowAccountStatus = false;
  TzamUserSessionsEvent FOnCountSessions;
  TzamUserSessionsEvent FOnSignOutEverywhere;
  std::string FRequiredPermission;
  std::string FGuardedPermission;
  TzamSecurityManager* FSecurityManager = nullptr;
  TzamUserEvent FOnUserAdded;
  TzamUserEvent FOnUserDeleted;
  TzamUserEvent FOnUserEdited;
  TzamGroupEvent FOnGroupAdded;
  TzamGroupEvent FOnGroupDeleted;
  TzamGroupEvent FOnGroupEdited;
};
