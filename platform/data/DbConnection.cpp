#include "platform/data/DbConnection.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/PgConnection.h"
#include "platform/data/SqliteConnection.h"
#include "platform/rtl/SysUtils.h"

void TDbConnection::Open() {
  if (Connected()) return;
  if (HasState(csLoading)) {
    FStreamedConnected = true;
    return;
  }
  Connect();
}

void TDbConnection::Close() {
  if (!Connected()) return;
  const std::vector<TDataSet*> sets = FDataSets;
  for (TDataSet* ds : sets) ds->Close();
  Disconnect();
}

void TDbConnection::SetConnected(bool value) {
  if (HasState(csLoading)) {
    FStreamedConnected = value;
    return;
  }
  if (value)
    Open();
  else
    Close();
}

void TDbConnection::Loaded() {
  TComponent::Loaded();
  if (FStreamedConnected) {
    FStreamedConnected = false;
    Open();
  }
}

void TDbConnection::Transaction(const std::function<void()>& body) {
  StartTransaction();
  try {
    body();
  } catch (...) {
    if (InTransaction()) Rollback();
    throw;
  }
  Commit();
}

void TDbConnection::CloseDataSetsDiscarding() {
  const std::vector<TDataSet*> sets = FDataSets;
  for (TDataSet* ds : sets) ds->CloseDiscarding();
}

void TDbConnection::AttachDataSet(TDataSet* dataSet) {
  if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end())
    FDataSets.push_back(dataSet);
}

void TDbConnection::DetachDataSet(TDataSet* dataSet) {
  FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), dataSet), FDataSets.end());
}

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
