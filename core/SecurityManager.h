// TzamSecurityManager: the security core's central component.
//
// It owns the bindings of the six security tables (UserBindary with UserPermissions,
// GroupBindary with GroupPermissions and GroupMembershipBindary, PermissionBindary) and of
// the audit table (AuditBindary); they are always assigned and streamed inline, so a form
// file stores their field names and data-source references. On top of the tables it offers
// sign-in (Login), the signed-in user's credential (CurrentPassword, VerifyCurrentPassword,
// ModifyPassword), effective permissions (HasPermission: the user's own grants and those of
// its groups) and the application of a form's stored policies to its components.
//
// Credentials: the password column holds an argon2id hash string (core/Password.h), never a
// password. A clear-text value posted into it through the users dataset (the user editor
// writes the entered text) is hashed before it reaches the database.
//
// Watching: the manager hooks the bound datasets' BeforeEdit, BeforePost, AfterPost,
// BeforeDelete and AfterDelete events (chaining any handler already there) to refuse user,
// group and permission names that core/NameRules.h rules out (EDatabaseError; the record
// stays in its mode), hash passwords, keep the audit trail and keep the permission index
// fresh. It re-checks its
// hooks whenever a binding's data source changes and at the start of its own operations; a
// data source whose DataSet is assigned later is watched from the next such call.
//
// Thread safety: none beyond the throttles'. Sessions that share a manager must not use it
// at the same time (its operations move the bound datasets' cursors).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/AuditBindary.h"
#include "core/LoginThrottle.h"
#include "core/PasswordRules.h"
#include "core/PermissionBindary.h"
#include "core/UserBindary.h"
#include "core/Version.h"
#include "platform/rtl/Classes.h"

namespace detail {
class TDataSetWatch;
class TPermissionIndex;
}  // namespace detail

enum TzamLoginStatus {
  lsSignedIn,
  lsInvalidCredentials,  // unknown user, wrong or empty password, or no password set
  lsDisabled,            // right password, but the user's Enabled column says no
  lsThrottled,  // refused without a check: too many recent failures for the name (and address)
};

struct TzamLoginResult {
  TzamLoginStatus Status = lsInvalidCredentials;
  int RetryAfter = 0;   // seconds, for lsThrottled
  std::string Message;  // for the person signing in; "" when signed in
  explicit operator bool() const { return Status == lsSignedIn; }
};

// A custom-action policy met a component: the host decides what to do with it.
using TzamPolicyActionEvent = std::function<void(TObject* Sender, TComponent* Component,
                                                 const std::string& PolicyName, bool Granted)>;

class TzamSecurityManager : public TComponent {
 public:
  explicit TzamSecurityManager(TComponent* owner);
  ~TzamSecurityManager() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // --- Bindings (owned, never null) ------------------------------------------------------
  TzamUserBindary* UserBindary() const { return FUserBindary.get(); }
  TzamGroupBindary* GroupBindary() const { return FGroupBindary.get(); }
  TzamPermissionBindary* PermissionBindary() const { return FPermissionBindary.get(); }
  TzamAuditBindary* AuditBindary() const { return FAuditBindary.get(); }

  // The package version, "2.4.2.2" unless a form file stored another text.
  const std::string& Version() const { return FVersion; }
  void SetVersion(const std::string& v) { FVersion = v; }

  // --- Sign-in ---------------------------------------------------------------------------
  // Checks password against the user's stored hash (one hash check). On success the user
  // becomes the signed-in user, its access count goes up by one and its last access date
  // and time are stamped, through the configured field names (each skipped when its
  // property is empty). A disabled user is refused after its password checked out. Failed
  // attempts are throttled per user name and client address (core/LoginThrottle.h). Every
  // refusal for a wrong, empty or unset password or an unknown name costs the same one hash
  // check and gives the same answer. Raises only for faults of the tables (missing binding,
  // missing column).
  //
  // clientAddress is the browser's address as the server believes it (the peer, or what a
  // trusted proxy forwarded); "" when unknown, in which case all such attempts share one
  // delay per name. Without it, as from the first overload, someone failing for a name
  // delays everyone else signing in as that name.
  //
  // A web host signs a browser session in with SignInSession
  // (package/foundation/SessionSignIn.h): this, then the session's user name and a new
  // session id and CSRF token.
  TzamLoginResult Login(const std::string& userName, const std::string& password);
  TzamLoginResult Login(const std::string& userName, const std::string& password,
                        const std::string& clientAddress);
  // Nobody is signed in afterwards.
  void Logout();
  // Makes userName the signed-in user without a password check (for hosts that sign people
  // in by other means); false, changing nothing, for an unknown user.
  bool SetCurrentUser(const std::string& userName);
  const std::string& CurrentUser() const { return FCurrentUser; }
  bool SignedIn() const { return !FCurrentUser.empty(); }

  // The signed-in user's stored credential: its hash string ("" when it has no password or
  // nobody is signed in). Never compare an entry with it directly: use
  // VerifyCurrentPassword.
  const std::string& CurrentPassword() const { return FCurrentPassword; }
  // True when entry is the signed-in user's password; an empty credential accepts exactly
  // the empty entry. Throttled as Login is (per user); raises EzamThrottled "Too many failed
  // attempts. Try again in N seconds." while refused.
  bool VerifyCurrentPassword(const std::string& entry);
  // Stores newPassword, hashed, in the signed-in user's record through the users dataset.
  // Raises Exception "No user is signed in." without a signed-in user, and
  // EzamPasswordRefused (what to change; nothing stored) when PasswordRules refuse it; an
  // empty password is always refused, as sign-in would never accept it.
  void ModifyPassword(const std::string& newPassword);

  // What a new password must be (core/PasswordRules.h): at least 12 characters, no
  // dictionary word, not close to the user name, unless the host sets otherwise. Applied by
  // ModifyPassword, TzamSecurityDatabase::AddUser and the user editor.
  const TzamPasswordRules& PasswordRules() const { return FPasswordRules; }
  void SetPasswordRules(const TzamPasswordRules& rules) { FPasswordRules = rules; }
  // "" when password may be set for userName under PasswordRules, else what to change.
  std::string PasswordProblem(const std::string& password, const std::string& userName) const {
    return ZamPasswordProblem(FPasswordRules, password, userName);
  }

  // Both throttles (sign-in and current-password check) read this clock; empty restores
  // steady_clock.
  void SetThrottleClock(TzamLoginThrottle::Clock clock);
  TzamLoginThrottle& LoginThrottle() { return *FLogin; }
  TzamLoginThrottle& PasswordThrottle() { return *FPassword; }
  // Counts failures in throttles shared with other managers (a server's sessions: a new
  // session must cost an attacker nothing) instead of this manager's own; nullptr goes back
  // to its own. They are the caller's and must outlive the manager or be unset first.
  void ShareThrottles(TzamLoginThrottle* login, TzamLoginThrottle* password);

  // --- Effective permissions ---------------------------------------------------------------
  // The signed-in user holds permission, by an own grant or a grant of one of its groups.
  // False when nobody is signed in.
  bool HasPermission(const std::string& permission);
  bool UserHasPermission(const std::string& userName, const std::string& permission);
  // The user's own and inherited permissions, sorted.
  std::vector<std::string> EffectivePermissions(const std::string& userName);
  // The index behind the three calls above is rebuilt on the next call. Writes through the
  // bound datasets and commits of other SQLite connections do this by themselves; call it
  // after writing the grant or membership tables by other means on the same connection.
  void InvalidatePermissions() { FIndexValid = false; }

  // --- Removals ----------------------------------------------------------------------------
  // Each takes a subject away with every row that refers to it in the current tables (what
  // the database holds now, not what a dataset last showed), as one unit: when the database
  // refuses any of the rows, none of them goes. Every row is audited as a write through the
  // bound datasets is. Over datasets of one SQLite or PostgreSQL connection the unit is one
  // transaction; over a shared store each row is its own, and the rows already deleted are
  // put back when a later one is refused. False, changing nothing, when there is no such
  // record.
  //
  // The user's grants, its memberships, then its record.
  bool RemoveUser(const std::string& userName);
  // The group's grants, its memberships, then its record.
  bool RemoveGroup(const std::string& groupName);
  // The permissions row of (name, formName) and, unless another row keeps the name (a policy
  // of another form, a plain permission), every grant of it to users and groups.
  bool RemovePermission(const std::string& name, const std::string& formName);

  // What a command is about to take away, for HoldersOf.
  struct TzamAccessChange {
    std::vector<std::string> Users;
    std::vector<std::string> Groups;
    std::vector<std::pair<std::string, std::string>> UserGrants;   // (user, permission)
    std::vector<std::pair<std::string, std::string>> GroupGrants;  // (group, permission)
    std::vector<std::pair<std::string, std::string>> Memberships;  // (user, group)
  };
  // The enabled users that hold permission, by an own grant or a group's, in the current
  // tables once `without` is taken away; sorted, each once. The bound datasets must be
  // browsing (not in an edit), except the users', where its kind offers a second cursor.
  std::vector<std::string> HoldersOf(const std::string& permission,
                                     const TzamAccessChange& without = {});
  // Whether the current record of users (a dataset of the user binding's table) may sign in,
  // as its Enabled field reads; true without such a field.
  bool Enabled(TDataSet& users) const;

  // --- Policies --------------------------------------------------------------------------
  // Applies every policy stored for the form (by its Name) to the form's components of the
  // listed names, for the signed-in user: enable/disable sets "Enabled", show/hide
  // "Visible", read-only sets "ReadOnly" to the opposite, each only where the component
  // has that streamed Boolean property; custom action calls onCustom. Where several
  // policies of one type name a component, it is enabled (shown, writable) only when the
  // user holds all of them. Names without a component and unknown types are skipped.
  void ApplyFormPolicies(TComponent& form, const TzamPolicyActionEvent& onCustom = {});

  // --- Audit -----------------------------------------------------------------------------
  // Every entry recorded so far, in order (empty without an audit data source).
  std::vector<TzamAuditEntry> ReadAuditTrail();

  void Loaded() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TzamBindary;
  struct Watched;

  // The six watched bindings, in a fixed order (index = slot).
  std::vector<TzamBindary*> WatchedBindings() const;
  // Re-hooks every binding whose dataset changed. Cheap when nothing did.
  void SyncWatches();
  void DropWatches();
  // Handlers of the watch of binding slot.
  void OnBeforeEdit(int slot, TDataSet* ds);
  void OnBeforePost(int slot, TDataSet* ds);
  void OnAfterPost(int slot, TDataSet* ds);
  void OnBeforeDelete(int slot, TDataSet* ds);
  void OnAfterDelete(int slot, TDataSet* ds);
  // Refuses, before it reaches the database, a user, group or permission name that
  // core/NameRules.h rules out.
  void CheckPostedName(int slot, TDataSet& ds);
  void HashPostedPassword(TDataSet& users);
  void RecordAudit(int slot, const char* operation, TDataSet* ds);

  struct RemovalStep;
  // Deletes, in order, every row each step matches, all or nothing (see RemoveUser).
  void RunRemoval(const std::vector<RemovalStep>& steps);
  // After a removal was rolled back: the watch of ds holds no record from before an edit.
  void ForgetOldRecord(const TDataSet* ds);
  struct StoreSources;
  bool FindStoreSources(StoreSources& s) const;
  std::vector<std::string> StoreGroupsOf(const StoreSources& s, const std::string& userName) const;
  // HoldersOf's groups granted the permission and users granted it or members of those,
  // less what `without` takes away: through the store's look-ups (false when the tables are
  // not the store's views), or by scanning every grant and membership.
  bool StoreGrantHolders(const std::string& permission, const TzamAccessChange& without,
                         std::set<std::string>& groups, std::set<std::string>& candidates);
  void ScanGrantHolders(const std::string& permission, const TzamAccessChange& without,
                        std::set<std::string>& groups, std::set<std::string>& candidates);
  void EnsureIndex();
  std::vector<int64_t> SourceStamps() const;
  // A grant or membership table of a driver other than SQLite was written by another
  // connection since it was read.
  bool OtherDriversChanged() const;
  // Counts a sign-in of userName on its record (the cursor's). A write the database refuses
  // is logged and skipped: it never refuses the sign-in.
  void StampAccess(TDataSet& users, const std::string& userName);

  std::unique_ptr<TzamUserBindary> FUserBindary;
  std::unique_ptr<TzamGroupBindary> FGroupBindary;
  std::unique_ptr<TzamPermissionBindary> FPermissionBindary;
  std::unique_ptr<TzamAuditBindary> FAuditBindary;
  std::string FVersion = kZamVersion;

  std::string FCurrentUser;
  std::string FCurrentPassword;
  TzamPasswordRules FPasswordRules;
  TzamLoginThrottle FLoginThrottle;
  TzamLoginThrottle FPasswordThrottle;
  TzamLoginThrottle* FLogin = &FLoginThrottle;        // the one counting: own or shared
  TzamLoginThrottle* FPassword = &FPasswordThrottle;  // the one counting: own or shared

  std::vector<std::unique_ptr<Watched>> FWatches;  // one per slot of WatchedBindings()

  std::unique_ptr<detail::TPermissionIndex> FIndex;
  bool FIndexValid = false;
  std::vector<int64_t> FIndexStamps;
};
