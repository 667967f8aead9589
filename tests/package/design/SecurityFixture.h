// A designed form with a security manager and a form policy wired to a real in-memory SQLite
// database, the package registered on a registry of its own, and a scripted modal host.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "package/design/uIWSecuReg.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/forms/ScriptedModalHost.h"
#include "platform/forms/StdCtrls.h"
#include "platform/ide/DesignRegistry.h"
#include "platform/ide/FormDesigner.h"

inline constexpr const char* kSecuritySchema = R"sql(
CREATE TABLE Users (UserName TEXT PRIMARY KEY, FullName TEXT, Password TEXT,
  AccessCount INTEGER, CreatedDate DATE, CreatedTime TIME, Enabled BOOLEAN,
  LastAccess DATE, LastAccessTime TIME);
CREATE TABLE UserPermissions (UserName TEXT, Permission TEXT);
CREATE TABLE Groups (GroupName TEXT PRIMARY KEY, Description TEXT);
CREATE TABLE GroupPermissions (GroupName TEXT, Permission TEXT);
CREATE TABLE GroupMembers (UserName TEXT, GroupName TEXT);
CREATE TABLE Permissions (PermissionName TEXT, Item TEXT, Action INTEGER, FormName TEXT);
INSERT INTO Users (UserName, FullName) VALUES ('alice', 'Alice A'), ('bob', 'Bob B');
INSERT INTO Groups (GroupName, Description) VALUES ('admins', 'Administrators');
INSERT INTO Permissions (PermissionName) VALUES ('EditUsers'), ('ViewReports');
INSERT INTO UserPermissions VALUES ('alice', 'ViewReports');
INSERT INTO GroupPermissions VALUES ('admins', 'EditUsers');
INSERT INTO GroupMembers VALUES ('alice', 'admins');
)sql";

class SecurityFixture : public ::testing::Test {
 protected:
  static constexpr const char* kTables[6] = {
      "Users", "UserPermissions", "Groups", "GroupPermissions", "GroupMembers", "Permissions"};

  SecurityFixture() : registryScope(registry), hostScope(host), designer(&root) {
    root.SetName("Form1");
    db = new TSqliteConnection(&root);
    db->SetName("db");
    db->SetDatabaseName(":memory:");
    db->ExecSQL(kSecuritySchema);
    for (int i = 0; i < 6; ++i) {
      tables[i] = new TSqliteTable(&root);
      tables[i]->SetName(std::string("tb") + kTables[i]);
      tables[i]->SetConnection(db);
      tables[i]->SetTableName(kTables[i]);
      sources[i] = new TDataSource(&root);
      sources[i]->SetName(std::string("ds") + kTables[i]);
      sources[i]->SetDataSet(tables[i]);
    }
    manager = new TzamSecurityManager(&root);
    manager->SetName("SecurityManager1");
    formPolicy = new TzamFormPolicy(&root);
    formPolicy->SetName("FormPolicy1");
    formPolicy->SetSecurityManager(manager);
    WireAll();
    Register();
  }

  std::array<TzamBindary*, 6> Bindings() const {
    return {manager->UserBindary(),
            manager->UserBindary()->UserPermissions(),
            manager->GroupBindary(),
            manager->GroupBindary()->GroupPermissions(),
            manager->GroupBindary()->GroupMembershipBindary(),
            manager->PermissionBindary()};
  }
  void WireAll() {
    for (int i = 0; i < 6; ++i) Bindings()[i]->SetDataSource(sources[i]);
  }
  std::array<bool, 6> Active() const {
    std::array<bool, 6> r{};
    for (int i = 0; i < 6; ++i) r[i] = tables[i]->Active();
    return r;
  }
  template <class T>
  T* Add(const char* name) {
    T* c = new T(&root);
    c->SetName(name);
    return c;
  }
  // Rows of the permissions table as "name|item|action|form", in table order.
  std::vector<std::string> StoredPolicies() {
    std::vector<std::string> r;
    for (const auto& row :
         db->Query("SELECT PermissionName, Item, Action, FormName FROM Permissions "
                   "WHERE FormName IS NOT NULL ORDER BY rowid"))
      r.push_back(row[0].AsString() + "|" + row[1].AsString() + "|" + row[2].AsString() + "|" +
                  row[3].AsString());
    return r;
  }

  TDesignRegistry registry;
  TDesignRegistryScope registryScope;
  TScriptedModalHost host;
  TModalHostScope hostScope;
  TForm root{nullptr};
  TFormDesigner designer;
  TSqliteConnection* db;
  TSqliteTable* tables[6];
  TDataSource* sources[6];
  TzamSecurityManager* manager;
  TzamFormPolicy* formPolicy;
};
