// TSqliteConnection: one connection to an SQLite database, shared by the tables that name it.
//
// A file database is opened in WAL mode with a busy timeout (BusyTimeout, 5000 ms by
// default), so several connections, in this process or others, can read while one writes.
// ":memory:" opens a private in-memory database (and "file:...?mode=memory&cache=shared"
// URIs are accepted).
//
// Change tracking: ChangeStamp() moves whenever the database may hold other data than at the
// last call that returned the same stamp: it pairs SQLite's data_version (moved by commits of
// other connections) with a count of this connection's own writes (data_version does not
// move for those). ChangeStamp(table) counts only the own writes to that table, so a dataset
// does not re-read its table after this connection wrote another one.
//
// Thread safety: none; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DbConnection.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

namespace detail {
class TSqliteDb;
}
class TDataSet;

struct TSqliteChangeStamp {
  int64_t DataVersion = 0;
  uint64_t OwnWrites = 0;
  bool operator==(const TSqliteChangeStamp&) const = default;
};

class TSqliteConnection : public TDbConnection {
 public:
  explicit TSqliteConnection(TComponent* owner);
  ~TSqliteConnection() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // A path or ":memory:". Raises EDatabaseError when changed while connected.
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& name);
  int BusyTimeout() const { return FBusyTimeout; }  // milliseconds
  void SetBusyTimeout(int ms);

  // Open() raises EDatabaseError with SQLite's message when the database cannot be opened.
  // While the connection is being read from a form file, a table or a statement that needs
  // the database opens it at once (Open() itself waits for Loaded()).
  bool Connected() const override;

  // Runs one or more statements (schema set-up). With params, exactly one statement whose
  // ? placeholders take the values in order. Returns the rows changed by the last statement.
  // Raises EDatabaseError with SQLite's message (a broken rule of a table as
  // EDatabaseConstraint, a database that takes no writes as EDatabaseNotWritable, both in
  // plain words with SQLite's message as Detail). Opens the connection when needed.
  int64_t ExecSQL(const std::string& sql, const std::vector<TVariant>& params = {}) override;
  // Runs one query and returns its rows (values as stored: Null, Integer, Float, String).
  std::vector<std::vector<TVariant>> Query(const std::string& sql,
                                           const std::vector<TVariant>& params = {}) override;

  // Explicit transactions. Writes of tables inside one become part of it (each as a
  // savepoint). Commit and Rollback raise EDatabaseError outside a transaction.
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override;

  TSqliteChangeStamp ChangeStamp();
  // The stamp as one table sees it: this connection's writes to other tables do not move it.
  TSqliteChangeStamp ChangeStamp(const std::string& table);
  // The database engine's handle, for this layer's drivers only (detail/SqliteDb.h).
  detail::TSqliteDb& Db();

  // TDbConnection
  void BeginChangeChecks() override;
  void EndChangeChecks() override;
  TDbDialect Dialect() const override { return dbSqlite; }
  bool TableExists(const std::string& table) override;
  TDataSet* CreateTable(TComponent* owner, const std::string& table) override;
  std::unique_ptr<TTableDriver> CreateTableDriver(const std::string& table) override;

 private:
  void Connect() override;
  void Disconnect() override;

  std::string FDatabaseName;
  int FBusyTimeout = 5000;
  std::unique_ptr<detail::TSqliteDb> FDb;
  // data_version as read by the first check of a batch, which the others share: each read
  // is a read transaction of its own (the file's locks taken and released), and a store's
  // Sync checks every table it holds on every request. A commit elsewhere during the batch
  // came after the Sync began; the next one sees it.
  bool FBatchingStamps = false;
  bool FBatchVersionRead = false;
  int64_t FBatchVersion = 0;
  int64_t DataVersion(detail::TSqliteDb& db);
};
