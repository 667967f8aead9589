// The shipped schema: its unique keys and its migration, which keeps existing data.
#include <gtest/gtest.h>

#include "core/Schema.h"
#include "platform/data/SqliteConnection.h"

namespace {

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { C.SetDatabaseName(":memory:"); }
  bool Accepts(const std::string& sql) {
    try {
      C.ExecSQL(sql);
      return true;
    } catch (const EDatabaseError&) {
      return false;
    }
  }
  int64_t Count(const std::string& sql) { return C.Query(sql).at(0).at(0).AsInteger(); }
  TSqliteConnection C{nullptr};
};

TEST_F(SchemaTest, UniqueKeysRefuseDuplicateNamesGrantsAndMemberships) {
  UpgradeSecuritySchema(C);
  EXPECT_EQ(SecuritySchemaVersion(C), kSecuritySchemaVersion);
  struct Case {
    const char* Sql;
    bool Accepted;
  } const cases[] = {
      {"INSERT INTO zam_users (UserName) VALUES ('alice')", true},
      {"INSERT INTO zam_users (UserName) VALUES ('alice')", false},
      {"INSERT INTO zam_users (UserName) VALUES ('Alice')", true},  // exact, case-sensitive
      {"INSERT INTO zam_users (FullName) VALUES ('no name')", false},
      {"INSERT INTO zam_groups (GroupName) VALUES ('staff')", true},
      {"INSERT INTO zam_groups (GroupName) VALUES ('staff')", false},
      {"INSERT INTO zam_permissions (PermissionName, FormName) VALUES ('p', 'frmA')", true},
      {"INSERT INTO zam_permissions (PermissionName, FormName) VALUES ('p', 'frmA')", false},
      {"INSERT INTO zam_permissions (PermissionName, FormName) VALUES ('p', 'frmB')", true},
      {"INSERT INTO zam_permissions (PermissionName) VALUES ('p')", true},
      {"INSERT INTO zam_permissions (PermissionName) VALUES ('p')", false},
      {"INSERT INTO zam_user_permissions VALUES ('alice', 'p')", true},
      {"INSERT INTO zam_user_permissions VALUES ('alice', 'p')", false},
      {"INSERT INTO zam_group_permissions VALUES ('staff', 'p')", true},
      {"INSERT INTO zam_group_permissions VALUES ('staff', 'p')", false},
      {"INSERT INTO zam_group_members VALUES ('alice', 'staff')", true},
      {"INSERT INTO zam_group_members VALUES ('alice', 'staff')", false},
      {"INSERT INTO zam_group_members VALUES ('Alice', 'staff')", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Accepts(c.Sql), c.Accepted);
  }
  // Defaults a new record relies on when the editor sets nothing else.
  EXPECT_EQ(C.Query("SELECT AccessCount, Enabled, Password FROM zam_users WHERE UserName = "
                    "'alice'")[0][0]
                .AsInteger(),
            0);
  EXPECT_EQ(Count("SELECT Enabled FROM zam_users WHERE UserName = 'alice'"), 1);
}

TEST_F(SchemaTest, UpgradingKeepsEveryRowAndRunningAgainChangesNothing) {
  UpgradeSecuritySchema(C, 1);
  EXPECT_EQ(SecuritySchemaVersion(C), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'zam_audit'"), 0);
  C.ExecSQL("INSERT INTO zam_users (UserName, Password) VALUES ('alice', 'h')");
  C.ExecSQL("INSERT INTO zam_user_permissions VALUES ('alice', 'p')");
  C.ExecSQL(
      "INSERT INTO zam_permissions (PermissionName, Item, \"Action\", FormName) VALUES "
      "('p', 'a,b', 3, 'frmA')");

  UpgradeSecuritySchema(C);
  EXPECT_EQ(SecuritySchemaVersion(C), kSecuritySchemaVersion);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_audit"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                  "'zam_audit' AND name LIKE 'zam_audit_by_%'"),
            3);
  UpgradeSecuritySchema(C);
  EXPECT_EQ(SecuritySchemaVersion(C), kSecuritySchemaVersion);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_schema_version"), 1);
  EXPECT_EQ(C.Query("SELECT Password FROM zam_users WHERE UserName = 'alice'")[0][0].AsString(),
            "h");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_user_permissions"), 1);
  EXPECT_EQ(C.Query("SELECT Item FROM zam_permissions")[0][0].AsString(), "a,b");
}

TEST_F(SchemaTest, TablesFromBeforeVersioningAreAdoptedWithTheirRows) {
  C.ExecSQL(
      "CREATE TABLE zam_users (UserName TEXT NOT NULL UNIQUE, FullName TEXT, Password "
      "TEXT, AccessCount INTEGER, CreatedDate DATE, CreatedTime TIME, Enabled BOOLEAN, "
      "LastAccess DATE, LastAccessTime TIME)");
  C.ExecSQL("INSERT INTO zam_users (UserName) VALUES ('old')");
  EXPECT_EQ(SecuritySchemaVersion(C), 0);
  UpgradeSecuritySchema(C);
  EXPECT_EQ(SecuritySchemaVersion(C), kSecuritySchemaVersion);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_users WHERE UserName = 'old'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'zam_%' AND type = "
                  "'table'"),
            8);
  EXPECT_THROW(UpgradeSecuritySchema(C, kSecuritySchemaVersion + 1), EDatabaseError);
}

}  // namespace
