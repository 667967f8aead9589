// TzamSecurityDatabase: a ready security manager on an SQLite database.
//
// Given a connection, it brings the schema up to date (core/Schema.h), creates a
// TSqliteTable and a TDataSource for each of the six security tables and the audit table,
// opens them and points a TzamSecurityManager's bindings at them; it owns all of these.
// The connection is the caller's and must outlive this component.
//
//   TSqliteConnection conn(nullptr);
//   conn.SetDatabaseName(":memory:");
//   TzamSecurityDatabase db(nullptr, conn);
//   TzamSecurityManager& sm = db.Manager();
//
// Owned components carry names (tblUsers, dsUsers, ..., SecurityManager) so that form files
// and the design-time host can refer to them.
#pragma once

#include <string>

#include "core/SecurityManager.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"

class TzamSecurityDatabase : public TComponent {
 public:
  TzamSecurityDatabase(TComponent* owner, TSqliteConnection& connection);
  ~TzamSecurityDatabase() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TzamSecurityManager& Manager() const { return *FManager; }
  TSqliteConnection& Connection() const { return FConnection; }

  TSqliteTable& Users() const { return *FUsers; }
  TSqliteTable& UserPermissions() const { return *FUserPermissions; }
  TSqliteTable& Groups() const { return *FGroups; }
  TSqliteTable& GroupPermissions() const { return *FGroupPermissions; }
  TSqliteTable& GroupMembers() const { return *FGroupMembers; }
  TSqliteTable& Permissions() const { return *FPermissions; }
  TSqliteTable& Audit() const { return *FAudit; }

  // Seeding helpers for hosts and tests; each appends one record through its dataset (and
  // so is audited). Raise the database's error for a duplicate name.
  // The password is hashed (one hash, about 55 ms); "" leaves the user without one.
  void AddUser(const std::string& userName, const std::string& password,
               const std::string& fullName = "", bool enabled = true);
  void AddGroup(const std::string& groupName, const std::string& description = "");
  // A permission that belongs to no form (empty form name).
  void AddPermission(const std::string& permissionName);

 private:
  TSqliteTable* MakeTable(const char* name, const char* tableName);
  TDataSource* MakeSource(const char* name, TSqliteTable* table);

  TSqliteConnection& FConnection;
  TSqliteTable* FUsers;
  TSqliteTable* FUserPermissions;
  TSqliteTable* FGroups;
  TSqliteTable* FGroupPermissions;
  TSqliteTable* FGroupMembers;
  TSqliteTable* FPermissions;
  TSqliteTable* FAudit;
  TzamSecurityManager* FManager;
};
