#include "apps/demo/DemoSession.h"

#include <mutex>
#include <unordered_map>

#include "core/LoginThrottle.h"
#include "core/Schema.h"

namespace {

std::string gDatabasePath;
TDbPasswordSource gDatabasePassword;

TzamLoginThrottle& SharedThrottle() {
  static TzamLoginThrottle throttle;
  return throttle;
}

std::mutex gRegistryMutex;
std::unordered_map<const TIWApplication*, TDemoSession*> gRegistry;  // guarded by the mutex

std::string Quoted(const std::string& identifier) {
  std::string out = "\"";
  for (char c : identifier) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

void SetDemoDatabasePath(const std::string& path) {
  gDatabasePath = path;
}
const std::string& DemoDatabasePath() {
  return gDatabasePath;
}
void SetDemoDatabasePassword(const TDbPasswordSource& password) {
  gDatabasePassword = password;
}
const TDbPasswordSource& DemoDatabasePassword() {
  return gDatabasePassword;
}

TDemoSession::TDemoSession(const std::string& databasePath)
    : FConnection(CreateDbConnection(nullptr, databasePath, DemoDatabasePassword())) {
  FConnection->Open();
  FDatabase = std::make_unique<TzamSecurityDatabase>(nullptr, *FConnection);
}

TDemoSession::~TDemoSession() {
  if (FApp) {
    std::lock_guard lock(gRegistryMutex);
    gRegistry.erase(FApp);
  }
  FDatabase.reset();  // before the connection it uses
}

TzamLoginResult TDemoSession::SignIn(TIWApplication& app, const std::string& userName,
                                     const std::string& password) {
  TzamLoginThrottle& throttle = SharedThrottle();
  if (const int wait = throttle.SecondsToWait(userName); wait > 0) {
    TzamLoginResult refused;
    refused.Status = lsThrottled;
    refused.RetryAfter = wait;
    refused.Message = TzamLoginThrottle::Message(wait);
    return refused;
  }
  TzamLoginResult result = Manager().Login(userName, password);
  if (result.Status == lsSignedIn) {
    throttle.Succeeded(userName);
    std::lock_guard lock(gRegistryMutex);
    if (FApp) gRegistry.erase(FApp);
    FApp = &app;
    gRegistry[FApp] = this;
  } else if (result.Status == lsInvalidCredentials) {
    throttle.Failed(userName);
  }
  return result;
}

bool TDemoSession::CredentialCurrent() {
  TzamSecurityManager& sm = Manager();
  if (!sm.SignedIn()) return false;
  const TzamUserBindary& b = *sm.UserBindary();
  std::string sql = "SELECT " + Quoted(b.PasswordField());
  if (!b.EnabledField().empty()) sql += ", " + Quoted(b.EnabledField());
  sql += std::string(" FROM ") + TzamTableNames::Users + " WHERE " + Quoted(b.UserNameField()) +
         " = ?";
  const auto rows = FConnection->Query(sql, {TVariant(sm.CurrentUser())});
  if (rows.size() != 1) return false;
  const auto& row = rows[0];
  if (row[0].IsNull() || row[0].AsString() != sm.CurrentPassword()) return false;
  if (row.size() > 1 && (row[1].IsNull() || !row[1].AsBoolean())) return false;
  return true;
}

std::string TDemoSession::DisplayName() {
  TzamSecurityManager& sm = Manager();
  const TzamUserBindary& b = *sm.UserBindary();
  if (!b.FullNameField().empty()) {
    const auto rows = FConnection->Query("SELECT " + Quoted(b.FullNameField()) +
                                             std::string(" FROM ") + TzamTableNames::Users +
                                             " WHERE " + Quoted(b.UserNameField()) + " = ?",
                                         {TVariant(sm.CurrentUser())});
    if (rows.size() == 1 && !rows[0][0].IsNull() && !rows[0][0].AsString().empty())
      return rows[0][0].AsString();
  }
  return sm.CurrentUser();
}

TDemoSession* TDemoSession::Of(const TIWApplication& app) {
  std::lock_guard lock(gRegistryMutex);
  const auto it = gRegistry.find(&app);
  return it == gRegistry.end() ? nullptr : it->second;
}
