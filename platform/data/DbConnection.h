// TDbConnection: what TSqliteConnection and TPgConnection have in common, so that code which
// sets up a schema, runs a few statements and creates its tables can work on either.
//
// Statements take SQLite-style ? placeholders on both (the PostgreSQL driver also takes $1..).
// Values come back as stored: Null, Integer (booleans as 0/1), Float, String (dates and times
// as ISO text). SQL text itself is the caller's and is not translated: branch on Dialect()
// where the two differ.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TTableDriver;

enum TDbDialect { dbSqlite, dbPostgreSQL };

// The messages of EDatabaseUnavailable (platform/rtl/SysUtils.h): a database that cannot be
// reached, and one whose connections are all taken for longer than a request should wait.
inline constexpr const char* kDatabaseUnavailable =
    "The database cannot be reached at the moment. Try again shortly.";
inline constexpr const char* kDatabaseBusy = "The server is busy. Try again in a moment.";

class TDbConnection : public TComponent {
 public:
  using TComponent::TComponent;

  virtual TDbDialect Dialect() const = 0;

  // Connects (the driver says how, and what it raises). While the connection is being read
  // from a form file, opening waits for Loaded().
  virtual void Open();
  // Closes the tables that use this connection first.
  virtual void Close();
  virtual bool Connected() const = 0;
  // The streamed Connected property: Open or Close, deferred to Loaded() while loading.
  void SetConnected(bool value);

  virtual int64_t ExecSQL(const std::string& sql, const std::vector<TVariant>& params = {}) = 0;
  virtual std::vector<std::vector<TVariant>> Query(const std::string& sql,
                                                   const std::vector<TVariant>& params = {}) = 0;

  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
  // Runs body inside a transaction: commits when it returns, rolls back when it raises.
  virtual void Transaction(const std::function<void()>& body);

  // True when a table (or view) of that name is visible to this connection (PostgreSQL: in
  // its search_path). Opens the connection when needed.
  virtual bool TableExists(const std::string& table) = 0;

  // A new, closed dataset of this connection's driver over `table` (TSqliteTable or
  // TPgTable), owned by owner.
  virtual TDataSet* CreateTable(TComponent* owner, const std::string& table) = 0;
  // The driver of this connection over `table`, for holders of rows other than a dataset (a
  // table store). REQUIRES: the connection outlives the driver.
  virtual std::unique_ptr<TTableDriver> CreateTableDriver(const std::string& table) = 0;

  // Brackets a run of change checks of several tables (a store's Sync): a driver may answer
  // them all from one read of the database instead of one each.
  virtual void BeginChangeChecks() {}
  virtual void EndChangeChecks() {}

  void Loaded() override;

 protected:
  friend class TDbTable;
  // The driver's own connect, at once even while loading; does nothing when connected.
  virtual void Connect() = 0;
  // Drops the driver's connection; its tables are closed by then.
  virtual void Disconnect() = 0;
  // For the drivers' destructors, while their connection is still there: the tables' drivers
  // use it, so they close first, writing nothing. They drop their reference through free
  // notification afterwards.
  void CloseDataSetsDiscarding();
  void AttachDataSet(TDataSet* dataSet);
  void DetachDataSet(TDataSet* dataSet);

 private:
  bool FStreamedConnected = false;
  std::vector<TDataSet*> FDataSets;  // observed tables using this connection
};

// Where a PostgreSQL connection's password comes from: the first line of File, else the
// environment variable named by Env, else libpq's own sources (PGPASSWORD, ~/.pgpass).
struct TDbPasswordSource {
  std::string File;
  std::string Env;
};

// True for "postgresql://..." and "postgres://..." (libpq URIs).
bool IsPostgresUri(const std::string& database);

// A new, closed connection owned by owner: a TPgConnection for a PostgreSQL URI (which must
// not carry a password; see TPgConnection), else a TSqliteConnection on that path or
// ":memory:". Raises EDatabaseError for an empty name.
TDbConnection* CreateDbConnection(TComponent* owner, const std::string& database,
                                  const TDbPasswordSource& password = {});
