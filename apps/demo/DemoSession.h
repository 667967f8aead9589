// TDemoSession: what one signed-in browser session of the demo works with.
//
// The process holds the security tables once (the demo's TzamSecurityStore, set by main);
// each session has its own datasets and manager over those rows (a manager's operations move
// its datasets' cursors, so two sessions must never share one), a few KiB, no connection.
//
// Sign-in attempts are throttled per user name for the whole process: the store's managers
// share its throttles, so a new session costs an attacker nothing.
//
// A session is valid while its user's stored credential is the one it signed in with (or
// changed itself) and the user is still there and enabled: a password changed in another
// session, by the user or by an administrator, ends this one at its next request
// (CredentialCurrent, checked by the server before each page or event).
//
// Thread safety: a session belongs to its browser session's request thread; Of and the
// registry behind it may be used from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/SecurityDatabase.h"

class TIWApplication;

class TDemoSession {
 public:
  // A session over the store's rows; the store must outlive it.
  explicit TDemoSession(TzamSecurityStore& store);
  ~TDemoSession();
  TDemoSession(const TDemoSession&) = delete;
  TDemoSession& operator=(const TDemoSession&) = delete;

  TzamSecurityManager& Manager() const { return FDatabase->Manager(); }
  TzamSecurityDatabase& Database() const { return *FDatabase; }

  // SignInSession (through the store's process-wide throttle, by name and
  // app.ClientAddress()): on success app's user name is set and its session id and CSRF
  // token are renewed, and the session belongs to app (Of finds it) until it is destroyed.
  TzamLoginResult SignIn(TIWApplication& app, const std::string& userName,
                         const std::string& password);
  // See the class comment. False when nobody is signed in.
  bool CredentialCurrent();
  // The signed-in user's full name, or the user name when none is stored.
  std::string DisplayName();

  // The session signed in on app, or nullptr.
  static TDemoSession* Of(const TIWApplication& app);
  // How many sessions userName is signed in on, that of `except` left out; and signing it
  // out of them: each ends at its next request (CredentialCurrent turns false). Any thread.
  static int CountSignedIn(const std::string& userName, const TIWApplication* except);
  static int SignOutEverywhere(const std::string& userName, const TIWApplication* except);

 private:
  // The signed-in user's row in the shared users table, found by its user name: f gets the
  // row's values in field order. False when there is none (or nobody is signed in).
  bool ForSignedInUser(const std::function<void(const std::vector<TVariant>&)>& f);

  std::unique_ptr<TzamSecurityDatabase> FDatabase;
  const TIWApplication* FApp = nullptr;
  std::string FUserName;                // who signed in (guarded by the registry's mutex)
  std::atomic<bool> FSignedOut{false};  // by an administrator, from another session
};

// The security tables every session works on (set once by main before the server starts;
// main owns the store) and where the database's password comes from.
void SetDemoStore(TzamSecurityStore* store);
TzamSecurityStore& DemoStore();
void SetDemoDatabasePassword(const TDbPasswordSource& password);
const TDbPasswordSource& DemoDatabasePassword();
// Sign-ins refused since the process started (a wrong password, a locked or disabled user).
std::uint64_t DemoSignInRefusals();
