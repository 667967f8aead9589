#include "platform/data/DbConnection.h"

#include "platform/data/PgConnection.h"
#include "platform/data/SqliteConnection.h"
#include "platform/rtl/SysUtils.h"

bool IsPostgresUri(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

TDbConnection* CreateDbConnection(TComponent* owner, const std::string& database,
                                  const TDbPasswordSource& password) {
  if (database.empty()) throw EDatabaseError("No database given");
  if (IsPostgresUri(database)) {
    auto* c = new TPgConnection(owner);
    try {
      c->SetConnectionString(database);
      c->SetPasswordFile(password.File);
      c->SetPasswordEnv(password.Env);
    } catch (...) {
      delete c;
      throw;
    }
    return c;
  }
  auto* c = new TSqliteConnection(owner);
  c->SetDatabaseName(database);
  return c;
}
