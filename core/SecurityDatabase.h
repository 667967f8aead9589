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
// TzamSecurityStore bundles the connection with it, for hosts that take the database as a
// command-line value: OpenSecurityStore(nullptr, "data/app.db", {}) or
// OpenSecurityStore(nullptr, "postgresql://app@db.example:5432/app", {"", "APP_DB_PASSWORD"}).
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

class TzamSecurityDatabase : public TComponent {
 public:
  TzamSecurityDatabase(TComponent* owner, TDbConnection& connection);
  ~TzamSecurityDatabase() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TzamSecurityManager& Manager() const { return *FManager; }
  TDbConnection& Connection() const { return FConnection; }

  TDataSet& Users() const { return *FUsers; }
  TDataSet& UserPermissions() const { return *FUserPermissions; }
  TDataSet& Groups() const { return *FGroups; }
  TDataSet& GroupPermissions() const { return *FGroupPermissions; }
  TDataSet& GroupMembers() const { return *FGroupMembers; }
  TDataSet& Permissions() const { return *FPermissions; }
  TDataSet& Audit() const { return *FAudit; }

  // Seeding helpers for hosts and tests; each appends one record through its dataset (and
  // so is audited). Raise the database's error for a duplicate name.
  // The password is hashed (one hash, about 55 ms); "" leaves the user without one.
  void AddUser(const std::string& userName, const std::string& password,
               const std::string& fullName = "", bool enabled = true);
  void AddGroup(const std::string& groupName, const std::string& description = "");
  // A permission that belongs to no form (empty form name).
  void AddPermission(const std::string& permissionName);

 private:
  TDataSet* MakeTable(const char* name, const char* tableName);
  TDataSource* MakeSource(const char* name, TDataSet* table);

  TDbConnection& FConnection;
  TDataSet* FUsers;
  TDataSet* FUserPermissions;
  TDataSet* FGroups;
  TDataSet* FGroupPermissions;
  TDataSet* FGroupMembers;
  TDataSet* FPermissions;
  TDataSet* FAudit;
  TzamSecurityManager* FManager;
};

// A connection and the security database on it, destroyed in that order's reverse.
class TzamSecurityStore : public TComponent {
 public:
  // Takes a new, closed connection (owner: none) and opens it; see OpenSecurityStore.
  TzamSecurityStore(TComponent* owner, TDbConnection* connection);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDbConnection& Connection() const { return *FConnection; }
  TzamSecurityDatabase& Database() const { return *FDatabase; }
  TzamSecurityManager& Manager() const { return FDatabase->Manager(); }

 private:
  TDbConnection* FConnection;
  TzamSecurityDatabase* FDatabase = nullptr;
};

// Opens the security tables of `database`: a PostgreSQL URI ("postgresql://user@host:port/db",
// no password in it; the password from `password`) or an SQLite path. The schema is brought
// up to date. Raises EDatabaseError ("Cannot connect to database: ..." and the like). With an
// owner, release() the pointer once the owner is to delete the store.
std::unique_ptr<TzamSecurityStore> OpenSecurityStore(TComponent* owner, const std::string& database,
                                                     const TDbPasswordSource& password);
