// TPgConnection: one connection to a PostgreSQL database, shared by the tables that name it.
//
// ConnectionString is a libpq URI ("postgresql://user@host:port/db?options=...") or a
// key=value string. It must not carry a password: the password comes from PasswordFile (a
// file whose first line is the password) or PasswordEnv (the name of an environment
// variable), else from libpq's own sources (PGPASSWORD, ~/.pgpass). So no password ever has
// to appear on a command line.
//
// Every connection sets DateStyle ISO, TimeZone UTC and bytea_output hex for itself, the
// forms the driver reads.
//
// Change tracking: each table a TPgTable opens gets a statement-level trigger (installed once,
// idempotently) that bumps its row in `zam_change_counter` (in the table's schema) on every
// INSERT, UPDATE, DELETE and TRUNCATE. The counter is an ordinary row, so its new value
// becomes visible exactly when the writing transaction commits, to every server process
// alike. ChangeStamp(table) pairs that counter with this connection's rollback count (a
// rolled-back transaction takes back rows that a table already shows). A table with a
// primary key also gets a row trigger that logs each changed row's key, under the counter
// value of its transaction, in `zam_change_log`: a reader that has seen a counter value
// can ask which rows changed since (entries older than an hour are trimmed by readers).
//
// Thread safety: none; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DbConnection.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

namespace detail {
class TPgDb;
}
class TDataSet;

struct TPgChangeStamp {
  int64_t Version = 0;  // the table's zam_change_counter value
  uint64_t Epoch = 0;   // this connection's rollbacks and reconnects
  bool operator==(const TPgChangeStamp&) const = default;
};

class TPgConnection : public TDbConnection {
 public:
  explicit TPgConnection(TComponent* owner);
  ~TPgConnection() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Raise EDatabaseError when changed while connected.
  const std::string& ConnectionString() const { return FConnectionString; }
  void SetConnectionString(const std::string& value);
  const std::string& PasswordFile() const { return FPasswordFile; }
  void SetPasswordFile(const std::string& path);
  const std::string& PasswordEnv() const { return FPasswordEnv; }
  void SetPasswordEnv(const std::string& name);

  // Open() raises EDatabaseError "Cannot connect to database: <libpq's message>", or for a
  // connection string with a password in it, or a password file that cannot be read.
  //
  // A lost connection (the server restarted, the network went away) raises
  // EDatabaseUnavailable for the statement that found it and for any later one of the
  // transaction it was in; the first statement outside a transaction connects again (each
  // try that fails raises EDatabaseUnavailable too), and the tables read everything again.
  bool Connected() const override;

  // Runs statements (schema set-up). Without params several statements may be given; with
  // params exactly one, whose placeholders ($1.. or SQLite-style ?) take the values in
  // order. Returns the rows changed by the last statement. Raises EDatabaseError with the
  // server's message (constraint violations as EDatabaseConstraint, see TPgTable). Inside a
  // transaction a failed statement is undone alone and the transaction stays usable, as with
  // SQLite. Opens the connection when needed.
  int64_t ExecSQL(const std::string& sql, const std::vector<TVariant>& params = {}) override;
  // Runs one query and returns its rows: Null, Integer (integers, booleans as 0/1), Float
  // (float and numeric), String (text, dates and times as ISO text, bytea as bytes).
  std::vector<std::vector<TVariant>> Query(const std::string& sql,
                                           const std::vector<TVariant>& params = {}) override;

  // Explicit transactions (READ COMMITTED). Writes of tables inside one become part of it
  // (each as a savepoint). Commit and Rollback raise EDatabaseError outside a transaction.
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override;

  // The change stamp of one table (the name as a TPgTable resolved it: schema and table).
  // One query; a table whose trigger is not installed yet reads as version 0.
  TPgChangeStamp ChangeStamp(const std::string& schema, const std::string& table);
  // Between these, ChangeStamp answers from one read of each schema's counters.
  void BeginChangeChecks() override;
  void EndChangeChecks() override;
  // Installs the change-counter table, its trigger function and the table's trigger when
  // missing (safe while other processes do the same).
  void TrackChanges(const std::string& schema, const std::string& table);
  // The libpq connection, for this layer's drivers only (detail/PgDb.h).
  detail::TPgDb& Db();
  // Another connection to the same database with the same credentials, for this layer's
  // own use (the change listener). Raises what Open raises.
  std::unique_ptr<detail::TPgDb> OpenAnother() const;

  // TDbConnection
  TDbDialect Dialect() const override { return dbPostgreSQL; }
  bool TableExists(const std::string& table) override;
  TDataSet* CreateTable(TComponent* owner, const std::string& table) override;
  std::unique_ptr<TTableDriver> CreateTableDriver(const std::string& table) override;

 private:
  void Connect() override;
  void Disconnect() override;
  std::string Password() const;

  std::string FConnectionString;
  std::string FPasswordFile;
  std::string FPasswordEnv;
  uint64_t FEpoch = 0;
  bool FBatchingStamps = false;
  std::map<std::string, std::map<std::string, int64_t>> FStamps;  // schema -> table -> version
  std::unique_ptr<detail::TPgDb> FDb;
  bool FEverConnected = false;
  // StartTransaction was called and neither Commit nor Rollback yet: a connection lost in
  // between is not made again under the transaction's later statements.
  bool FTransactionOpen = false;
};
