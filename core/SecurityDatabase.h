// TzamSecurityDatabase: a ready security manager on an SQLite or PostgreSQL database.
//
// Given a connection, it brings the schema up to date (core/Schema.h), creates a table of
// the connection's driver (TSqliteTable, TPgTable) and a TDataSource for each of the six
// security tables and the audit table,
// opens them and points a TzamSecurityManager's bindings at them; it owns all of these.
// The connection is the caller's and must outlive this component.
//
//   TSqliteConnection conn(nullptr);
//   conn.SetDatabaseName(":memory:");
//   TzamSecurityDatabase db(nullptr, conn);
//   TzamSecurityManager& sm = db.Manager();
//
// A server with many sessions keeps one TzamSecurityStore per database for the whole process:
// it owns the connection and the rows (a TTableStore), and each session gets a database of
// its own from NewDatabase(): datasets over the shared rows, a manager, nothing copied.
//   OpenSecurityStore(nullptr, "data/app.db", {}) or
//   OpenSecurityStore(nullptr, "postgresql://app@db.example:5432/app", {"", "APP_DB_PASSWORD"}).
//
// Owned components carry names (tblUsers, dsUsers, ..., SecurityManager) so that form files
// and the design-time host can refer to them.
#pragma once

#include <memory>
#include <string>

#include "core/SecurityManager.h"
#include "platform/data/DataSource.h"
#include "platform/data/DbConnection.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/data/TableStore.h"

class TzamSecurityDatabase : public TComponent {
 public:
  TzamSecurityDatabase(TComponent* owner, TDbConnection& connection);
  // Over the rows of a store (TStoreTable datasets), whose schema is up to date. The store
  // must outlive this component.
  TzamSecurityDatabase(TComponent* owner, TTableStore& store);
  ~TzamSecurityDatabase() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TzamSecurityManager& Manager() const { return *FManager; }
  // The connection of a database made on one; raises EDatabaseError for one over a store.
  TDbConnection& Connection() const;

  TDataSet& Users() const { return *FUsers; }
  TDataSet& UserPermissions() const { return *FUserPermissions; }
  TDataSet& Groups() const { return *FGroups; }
  TDataSet& GroupPermissions() const { return *FGroupPermissions; }
  TDataSet& GroupMembers() const { return *FGroupMembers; }
  TDataSet& Permissions() const { return *FPermissions; }
  TDataSet& Audit() const { return *FAudit; }

  // Seeding helpers for hosts and tests; each appends one record through its dataset (and
  // so is audited). Raise the database's error for a duplicate name.
  // The password is hashed (one hash, about 55 ms); "" leaves the user without one. A
  // non-empty password must pass the manager's PasswordRules (EzamPasswordRefused, nothing
  // added): set lower rules on Manager() first to seed shorter ones.
  void AddUser(const std::string& userName, const std::string& password,
               const std::string& fullName = "", bool enabled = true);
  void AddGroup(const std::string& groupName, const std::string& description = "");
  // A permission that belongs to no form (empty form name).
  void AddPermission(const std::string& permissionName);

 private:
  void Build();
  TDataSet* MakeTable(const char* name, const char* tableName);
  TDataSource* MakeSource(const char* name, TDataSet* table);

  TDbConnection* FConnection = nullptr;
  TTableStore* FStore = nullptr;
  TDataSet* FUsers;
  TDataSet* FUserPermissions;
  TDataSet* FGroups;
  TDataSet* FGroupPermissions;
  TDataSet* FGroupMembers;
  TDataSet* FPermissions;
  TDataSet* FAudit;
  TzamSecurityManager* FManager;
};

// The security tables of one database for a whole process: the connection, the rows held
// once (TTableStore) with their indexes, and the sign-in throttle every session shares.
// Sessions take a database of their own from NewDatabase(); Database() is the store's own
// (seeding, tests, single-session hosts). The audit table is only written through a store:
// its datasets show no rows (read the trail with SQL).
//
// Thread safety: NewDatabase, Tables and SignInThrottle may be called from any thread; each
// database it hands out belongs to one thread at a time.
class TzamSecurityStore : public TComponent {
 public:
  // Takes a new, closed connection (owner: none), opens it and brings the schema up to date.
  TzamSecurityStore(TComponent* owner, TDbConnection* connection);
  ~TzamSecurityStore() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDbDialect Dialect() const { return FTables->Dialect(); }
  TTableStore& Tables() const { return *FTables; }
  // A session's own datasets and manager over the shared rows (a few KiB), its manager
  // counting failed sign-ins and password checks in the store's throttles and taking the
  // password rules of the store's own Manager() as they are at this call.
  std::unique_ptr<TzamSecurityDatabase> NewDatabase() const;
  TzamSecurityDatabase& Database() const { return *FDatabase; }
  TzamSecurityManager& Manager() const { return FDatabase->Manager(); }
  // Failed sign-ins and current-password checks counted for the whole process, so a new
  // session costs an attacker nothing.
  TzamLoginThrottle& SignInThrottle() const { return *FSignInThrottle; }
  TzamLoginThrottle& PasswordThrottle() const { return *FPasswordThrottle; }

  // Off (the default): the throttles count in this process. On, over PostgreSQL: they count
  // in the database (TzamSharedLoginThrottle), so instances serving one database refuse
  // alike and an unlock on one holds for all. On SQLite, which one instance serves, they
  // stay in the process. Call it before the first NewDatabase: sessions made before keep
  // counting where they did. Not thread-safe with NewDatabase.
  void SetThrottlesShared(bool shared);
  bool ThrottlesShared() const { return FSignInThrottle != &FOwnSignInThrottle; }

 private:
  std::unique_ptr<TTableStore> FTables;
  TzamSecurityDatabase* FDatabase = nullptr;
  mutable TzamLoginThrottle FOwnSignInThrottle;
  mutable TzamLoginThrottle FOwnPasswordThrottle;
  std::unique_ptr<TzamLoginThrottle> FSharedSignInThrottle;
  std::unique_ptr<TzamLoginThrottle> FSharedPasswordThrottle;
  TzamLoginThrottle* FSignInThrottle = &FOwnSignInThrottle;  // the ones counting
  TzamLoginThrottle* FPasswordThrottle = &FOwnPasswordThrottle;
};

// Opens the security tables of `database`: a PostgreSQL URI ("postgresql://user@host:port/db",
// no password in it; the password from `password`) or an SQLite path. The schema is brought
// up to date. Raises EDatabaseError ("Cannot connect to database: ..." and the like). With an
// owner, release() the pointer once the owner is to delete the store.
std::unique_ptr<TzamSecurityStore> OpenSecurityStore(TComponent* owner, const std::string& database,
                                                     const TDbPasswordSource& password);
