#include "platform/data/SqliteConnection.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/SqliteTable.h"
#include "platform/data/detail/SqliteDb.h"
#include "platform/data/detail/SqliteTableDriver.h"
#include "platform/rtl/SysUtils.h"

const TClassInfo& TSqliteConnection::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TSqliteConnection>("TSqliteConnection", &TComponent::StaticClassInfo())
          .String("DatabaseName", &TSqliteConnection::DatabaseName,
                  &TSqliteConnection::SetDatabaseName)
          .Integer("BusyTimeout", &TSqliteConnection::BusyTimeout,
                   &TSqliteConnection::SetBusyTimeout, 5000)
          .Boolean("Connected", &TSqliteConnection::Connected, &TSqliteConnection::SetConnected,
                   false)
          .Build();
  return info;
}

TSqliteConnection::TSqliteConnection(TComponent* owner) : TDbConnection(owner) {}

TSqliteConnection::~TSqliteConnection() {
  CloseDataSetsDiscarding();
}

void TSqliteConnection::SetDatabaseName(const std::string& name) {
  if (name == FDatabaseName) return;
  if (Connected()) throw EDatabaseError("Cannot change DatabaseName of an open connection");
  FDatabaseName = name;
}

void TSqliteConnection::SetBusyTimeout(int ms) {
  FBusyTimeout = ms < 0 ? 0 : ms;
  if (FDb) sqlite3_busy_timeout(FDb->Handle(), FBusyTimeout);
}

void TSqliteConnection::Connect() {
  if (FDb) return;
  if (FDatabaseName.empty()) throw EDatabaseError("Missing DatabaseName of the connection");
  FDb = std::make_unique<detail::TSqliteDb>(FDatabaseName, FBusyTimeout);
}

void TSqliteConnection::Disconnect() {
  FDb.reset();
  FBatchVersionRead = false;
}

bool TSqliteConnection::Connected() const {
  return FDb != nullptr;
}

detail::TSqliteDb& TSqliteConnection::Db() {
  Connect();
  return *FDb;
}

namespace {

// One INSERT, UPDATE, DELETE, REPLACE, SELECT or WITH statement, with nothing after it.
bool IsSingleRowStatement(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size() && static_cast<unsigned char>(sql[i]) <= ' ') ++i;
  size_t j = i;
  while (j < sql.size() && ((sql[j] >= 'a' && sql[j] <= 'z') || (sql[j] >= 'A' && sql[j] <= 'Z')))
    ++j;
  const std::string word = UpperCase(sql.substr(i, j - i));
  if (word != "INSERT" && word != "UPDATE" && word != "DELETE" && word != "REPLACE" &&
      word != "SELECT" && word != "WITH")
    return false;
  const size_t semi = sql.find(';');
  if (semi == std::string_view::npos) return true;
  for (size_t k = semi + 1; k < sql.size(); ++k)
    if (static_cast<unsigned char>(sql[k]) > ' ') return false;
  return true;
}

}  // namespace

int64_t TSqliteConnection::ExecSQL(const std::string& sql, const std::vector<TVariant>& params) {
  detail::TSqliteDb& db = Db();
  // Row changes are seen per table by the update hook; anything else (DDL, several
  // statements) may change any table.
  if (!IsSingleRowStatement(sql)) db.CountStatement();
  struct Check {
    detail::TSqliteDb& db;
    ~Check() { db.CheckUnreportedChanges(); }
  } check{db};
  if (params.empty()) {
    db.Exec(sql);
    return sqlite3_changes64(db.Handle());
  }
  detail::TSqliteStmt st = db.Prepare(sql);
  if (sqlite3_bind_parameter_count(st.Handle()) != static_cast<int>(params.size()))
    throw EDatabaseError("The statement takes " +
                         IntToStr(sqlite3_bind_parameter_count(st.Handle())) + " parameters, " +
                         IntToStr(static_cast<int64_t>(params.size())) + " given");
  for (size_t i = 0; i < params.size(); ++i) st.Bind(static_cast<int>(i) + 1, params[i]);
  while (st.Step()) {
  }
  return sqlite3_changes64(db.Handle());
}

std::vector<std::vector<TVariant>> TSqliteConnection::Query(const std::string& sql,
                                                            const std::vector<TVariant>& params) {
  detail::TSqliteDb& db = Db();
  detail::TSqliteStmt st = db.Prepare(sql);
  if (sqlite3_bind_parameter_count(st.Handle()) != static_cast<int>(params.size()))
    throw EDatabaseError("The statement takes " +
                         IntToStr(sqlite3_bind_parameter_count(st.Handle())) + " parameters, " +
                         IntToStr(static_cast<int64_t>(params.size())) + " given");
  for (size_t i = 0; i < params.size(); ++i) st.Bind(static_cast<int>(i) + 1, params[i]);
  std::vector<std::vector<TVariant>> rows;
  const int n = st.ColumnCount();
  while (st.Step()) {
    std::vector<TVariant> row;
    row.reserve(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) row.push_back(st.Column(c));
    rows.push_back(std::move(row));
  }
  return rows;
}

void TSqliteConnection::StartTransaction() {
  detail::TSqliteDb& db = Db();
  if (db.InTransaction()) throw EDatabaseError("A transaction is already active");
  // IMMEDIATE: take the write lock now, so nothing another connection commits can slip in
  // between this transaction's reads and writes.
  db.Exec("BEGIN IMMEDIATE");
}

void TSqliteConnection::Commit() {
  if (!InTransaction()) throw EDatabaseError("No transaction is active");
  FDb->Exec("COMMIT");
}

void TSqliteConnection::Rollback() {
  if (!InTransaction()) throw EDatabaseError("No transaction is active");
  FDb->Exec("ROLLBACK");
  // Rows a table wrote inside the transaction are gone: make the tables re-read.
  FDb->CountStatement();
}

bool TSqliteConnection::InTransaction() const {
  return FDb && FDb->InTransaction();
}

void TSqliteConnection::BeginChangeChecks() {
  FBatchingStamps = true;
  FBatchVersionRead = false;
}

void TSqliteConnection::EndChangeChecks() {
  FBatchingStamps = false;
  FBatchVersionRead = false;
}

int64_t TSqliteConnection::DataVersion(detail::TSqliteDb& db) {
  if (!FBatchingStamps) return db.DataVersion();
  if (!FBatchVersionRead) {
    FBatchVersion = db.DataVersion();
    FBatchVersionRead = true;
  }
  return FBatchVersion;
}

TSqliteChangeStamp TSqliteConnection::ChangeStamp(const std::string& table) {
  detail::TSqliteDb& db = Db();
  return TSqliteChangeStamp{DataVersion(db), db.OwnWrites(table)};
}

TSqliteChangeStamp TSqliteConnection::ChangeStamp() {
  detail::TSqliteDb& db = Db();
  return TSqliteChangeStamp{DataVersion(db), db.OwnWrites()};
}

bool TSqliteConnection::TableExists(const std::string& table) {
  const auto rows =
      Query("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?",
            {TVariant(table)});
  return rows.at(0).at(0).AsInteger() > 0;
}

TDataSet* TSqliteConnection::CreateTable(TComponent* owner, const std::string& table) {
  auto* t = new TSqliteTable(owner);
  t->SetConnection(this);
  t->SetTableName(table);
  return t;
}

std::unique_ptr<TTableDriver> TSqliteConnection::CreateTableDriver(const std::string& table) {
  return std::make_unique<detail::TSqliteTableDriver>(*this, table);
}
