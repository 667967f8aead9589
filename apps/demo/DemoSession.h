// TDemoSession: what one signed-in browser session of the demo works with.
//
// Each session opens its own connection to the demo's database file and its own security
// database (tables, data sources, manager): a manager's operations move its datasets'
// cursors, so two sessions must never share one. SQLite's WAL mode lets them read while one
// writes, and each dataset re-reads what other sessions committed.
//
// Sign-in attempts are throttled per user name for the whole process (a session's own
// manager throttles only that session, and a new session costs an attacker nothing).
//
// A session is valid while its user's stored credential is the one it signed in with (or
// changed itself) and the user is still there and enabled: a password changed in another
// session, by the user or by an administrator, ends this one at its next request
// (CredentialCurrent, checked by the server before each page or event).
//
// Thread safety: a session belongs to its browser session's request thread; Of and the
// registry behind it may be used from any thread.
#pragma once

#include <memory>
#include <string>

#include "core/SecurityDatabase.h"

class TIWApplication;

class TDemoSession {
 public:
  // Opens the database file (schema brought up to date). Raises EDatabaseError.
  explicit TDemoSession(const std::string& databasePath);
  ~TDemoSession();
  TDemoSession(const TDemoSession&) = delete;
  TDemoSession& operator=(const TDemoSession&) = delete;

  TzamSecurityManager& Manager() const { return FDatabase->Manager(); }
  TzamSecurityDatabase& Database() const { return *FDatabase; }

  // Login through the process-wide throttle. On success the session belongs to app (Of
  // finds it) until it is destroyed.
  TzamLoginResult SignIn(TIWApplication& app, const std::string& userName,
                         const std::string& password);
  // See the class comment. False when nobody is signed in.
  bool CredentialCurrent();
  // The signed-in user's full name, or the user name when none is stored.
  std::string DisplayName();

  // The session signed in on app, or nullptr.
  static TDemoSession* Of(const TIWApplication& app);

 private:
  std::unique_ptr<TDbConnection> FConnection;
  std::unique_ptr<TzamSecurityDatabase> FDatabase;
  const TIWApplication* FApp = nullptr;
};

// The database every session opens, a file or a postgresql:// URI, and where its password
// comes from (set once by main before the server starts).
void SetDemoDatabasePath(const std::string& path);
const std::string& DemoDatabasePath();
void SetDemoDatabasePassword(const TDbPasswordSource& password);
const TDbPasswordSource& DemoDatabasePassword();
