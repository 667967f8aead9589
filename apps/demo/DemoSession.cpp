#include "apps/demo/DemoSession.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "package/foundation/SessionSignIn.h"
#include "platform/data/StoreTable.h"
#include "platform/web/Application.h"

namespace {

TzamSecurityStore* gStore = nullptr;
TDbPasswordSource gDatabasePassword;
std::atomic<std::uint64_t> gSignInRefusals{0};

std::mutex gRegistryMutex;
std::unordered_map<const TIWApplication*, TDemoSession*> gRegistry;  // guarded by the mutex

}  // namespace

void SetDemoStore(TzamSecurityStore* store) {
  gStore = store;
}
TzamSecurityStore& DemoStore() {
  if (!gStore) throw EDatabaseError("The demo's security tables are not open.");
  return *gStore;
}
void SetDemoDatabasePassword(const TDbPasswordSource& password) {
  gDatabasePassword = password;
}
const TDbPasswordSource& DemoDatabasePassword() {
  return gDatabasePassword;
}
std::uint64_t DemoSignInRefusals() {
  return gSignInRefusals.load(std::memory_order_relaxed);
}

TDemoSession::TDemoSession(TzamSecurityStore& store) : FDatabase(store.NewDatabase()) {}

TDemoSession::~TDemoSession() {
  if (FApp) {
    std::lock_guard lock(gRegistryMutex);
    gRegistry.erase(FApp);
  }
}

TzamLoginResult TDemoSession::SignIn(TIWApplication& app, const std::string& userName,
                                     const std::string& password) {
  TzamLoginResult result = SignInSession(app, Manager(), userName, password);
  if (result.Status == lsSignedIn) {
    std::lock_guard lock(gRegistryMutex);
    if (FApp) gRegistry.erase(FApp);
    FApp = &app;
    FUserName = userName;
    FSignedOut = false;
    gRegistry[FApp] = this;
  } else {
    gSignInRefusals.fetch_add(1, std::memory_order_relaxed);
  }
  return result;
}

bool TDemoSession::ForSignedInUser(const std::function<void(const std::vector<TVariant>&)>& f) {
  TzamSecurityManager& sm = Manager();
  if (!sm.SignedIn()) return false;
  auto* users = dynamic_cast<TStoreTable*>(&Database().Users());
  if (!users || !users->Active()) return false;
  return users->ForEachCurrent(sm.UserBindary()->UserNameField(), TVariant(sm.CurrentUser()),
                               [&f](const std::vector<TVariant>& row) {
                                 f(row);
                                 return false;
                               });
}

bool TDemoSession::CredentialCurrent() {
  if (FSignedOut) return false;
  TzamSecurityManager& sm = Manager();
  const TzamUserBindary& b = *sm.UserBindary();
  TDataSet& users = Database().Users();
  const int password = users.FieldByName(b.PasswordField())->Index();
  const int enabled = b.EnabledField().empty() ? -1 : users.FieldByName(b.EnabledField())->Index();
  bool current = false;
  ForSignedInUser([&](const std::vector<TVariant>& row) {
    const TVariant& stored = row[static_cast<size_t>(password)];
    current = !stored.IsNull() && stored.AsString() == sm.CurrentPassword();
    if (current && enabled >= 0) {
      const TVariant& on = row[static_cast<size_t>(enabled)];
      current = !on.IsNull() && on.AsBoolean();
    }
  });
  return current;
}

std::string TDemoSession::DisplayName() {
  TzamSecurityManager& sm = Manager();
  const TzamUserBindary& b = *sm.UserBindary();
  std::string name;
  if (!b.FullNameField().empty()) {
    const int at = Database().Users().FieldByName(b.FullNameField())->Index();
    ForSignedInUser([&](const std::vector<TVariant>& row) {
      if (!row[static_cast<size_t>(at)].IsNull()) name = row[static_cast<size_t>(at)].AsString();
    });
  }
  return name.empty() ? sm.CurrentUser() : name;
}

TDemoSession* TDemoSession::Of(const TIWApplication& app) {
  std::lock_guard lock(gRegistryMutex);
  const auto it = gRegistry.find(&app);
  return it == gRegistry.end() ? nullptr : it->second;
}

int TDemoSession::CountSignedIn(const std::string& userName, const TIWApplication* except) {
  std::lock_guard lock(gRegistryMutex);
  int n = 0;
  for (const auto& [app, session] : gRegistry)
    if (app != except && session->FUserName == userName && !session->FSignedOut) ++n;
  return n;
}

int TDemoSession::SignOutEverywhere(const std::string& userName, const TIWApplication* except) {
  std::lock_guard lock(gRegistryMutex);
  int n = 0;
  for (const auto& [app, session] : gRegistry)
    if (app != except && session->FUserName == userName && !session->FSignedOut.exchange(true)) ++n;
  return n;
}
