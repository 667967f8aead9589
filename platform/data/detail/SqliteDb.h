// The SQLite handle behind TSqliteConnection, with a cache of prepared statements. Private to
// the dataset layer's SQLite driver.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/FieldType.h"
#include "platform/rtl/Variant.h"

namespace detail {

// A prepared statement in use: reset and unbound when the scope ends, so the cached statement
// is ready for the next user.
class TSqliteStmt {
 public:
  // owned: finalize when done (a statement the cache had no room for).
  TSqliteStmt(sqlite3* db, sqlite3_stmt* stmt, bool owned = false)
      : FDb(db), FStmt(stmt), FOwned(owned) {}
  ~TSqliteStmt();
  TSqliteStmt(const TSqliteStmt&) = delete;
  TSqliteStmt& operator=(const TSqliteStmt&) = delete;

  // 1-based, as SQLite counts. A DateTime is written as ISO text in the form `hint` asks
  // for (ftDate, ftTime, else date and time); `hint` binary writes text as a blob.
  void Bind(int index, const TVariant& value, TFieldType hint = ftUnknown);
  // True while a row is available; raises EDatabaseError with SQLite's message.
  bool Step();
  // 0-based column of the current row: Null, Integer, Float or String (text and blobs).
  TVariant Column(int index) const;
  int ColumnCount() const { return sqlite3_column_count(FStmt); }
  sqlite3_stmt* Handle() const { return FStmt; }

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt;
  bool FOwned;
};

class TSqliteDb {
 public:
  // Raises EDatabaseError "Cannot open database 'X': <SQLite's message>".
  TSqliteDb(const std::string& path, int busyTimeoutMs);
  ~TSqliteDb();
  TSqliteDb(const TSqliteDb&) = delete;
  TSqliteDb& operator=(const TSqliteDb&) = delete;

  sqlite3* Handle() const { return FDb; }
  // A prepared statement for this text, from the cache when it was prepared before (the
  // cache keeps a bounded number). Raises EDatabaseError with SQLite's message.
  TSqliteStmt Prepare(const std::string& sql);
  // Runs statements without parameters (several allowed).
  void Exec(const std::string& sql);
  // Runs one statement without parameters through the statement cache (BEGIN, COMMIT, ...).
  void Run(const std::string& sql);
  [[noreturn]] void Fail() const;  // raises EDatabaseError with the last message
  std::string ErrorMessage() const;

  int64_t DataVersion();
  // This connection's own writes: rows it changed plus the statements that may have changed
  // anything (DDL, rollbacks).
  uint64_t OwnWrites() const;
  // The same for one table (ASCII case ignored): rows of that table this connection changed,
  // plus the statements that may have changed any table. Row changes are counted by SQLite's
  // update hook, so a write to one table leaves the other tables' datasets unread.
  uint64_t OwnWrites(const std::string& table) const;
  void CountStatement() { ++FStatements; }
  // Call after running statements that may have changed rows: when SQLite changed rows its
  // update hook did not report (the truncate optimisation of an unconditional DELETE), every
  // table counts as changed.
  void CheckUnreportedChanges();

  // An explicit transaction is open (StartTransaction); writes nest as savepoints in it.
  bool InTransaction() const { return !sqlite3_get_autocommit(FDb); }

 private:
  sqlite3* FDb = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> FCache;
  uint64_t FStatements = 0;
  std::unordered_map<std::string, uint64_t> FTableWrites;  // key: lower-case table name
  uint64_t FHookedChanges = 0;                             // row changes the update hook reported
  uint64_t FCheckedTotal = 0;  // sqlite3_total_changes64 at the last check
  static void UpdateHook(void* self, int op, const char* db, const char* table, sqlite3_int64);
};

// Raises what SQLite's result code `rc` (extended) means: EDatabaseConstraint for a broken
// unique, not-null, check or foreign-key rule, EDatabaseNotWritable for a database that takes
// no writes (read only, full; a failing device while `writing`), else EDatabaseError with
// SQLite's message. The database's text of the first two goes to the log.
[[noreturn]] void RaiseSqliteError(int rc, const std::string& message, bool writing);

// `"name"`, with inner quotes doubled.
std::string QuoteIdent(const std::string& name);

}  // namespace detail
