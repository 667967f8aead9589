#include "core/Schema.h"

#include "platform/data/SqliteConnection.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Step n brings version n-1 to n. Only ever append steps; never edit a shipped one.
const char* const kSteps[] = {
    // 1: the six tables.
    R"sql(
CREATE TABLE IF NOT EXISTS zam_users (
  "UserName" TEXT NOT NULL UNIQUE,
  "FullName" TEXT,
  "Password" TEXT NOT NULL DEFAULT '',
  "AccessCount" INTEGER NOT NULL DEFAULT 0,
  "CreatedDate" DATE,
  "CreatedTime" TIME,
  "Enabled" BOOLEAN NOT NULL DEFAULT 1,
  "LastAccess" DATE,
  "LastAccessTime" TIME
);
CREATE TABLE IF NOT EXISTS zam_user_permissions (
  "UserName" TEXT NOT NULL,
  "Permission" TEXT NOT NULL,
  UNIQUE ("UserName", "Permission")
);
CREATE TABLE IF NOT EXISTS zam_groups (
  "GroupName" TEXT NOT NULL UNIQUE,
  "Description" TEXT
);
CREATE TABLE IF NOT EXISTS zam_group_permissions (
  "GroupName" TEXT NOT NULL,
  "Permission" TEXT NOT NULL,
  UNIQUE ("GroupName", "Permission")
);
CREATE TABLE IF NOT EXISTS zam_group_members (
  "UserName" TEXT NOT NULL,
  "GroupName" TEXT NOT NULL,
  UNIQUE ("UserName", "GroupName")
);
CREATE TABLE IF NOT EXISTS zam_permissions (
  "PermissionName" TEXT NOT NULL,
  "Item" TEXT NOT NULL DEFAULT '',
  "Action" INTEGER NOT NULL DEFAULT 0,
  "FormName" TEXT NOT NULL DEFAULT '',
  UNIQUE ("PermissionName", "FormName")
);
)sql",
    // 2: the audit trail.
    R"sql(
CREATE TABLE IF NOT EXISTS zam_audit (
  "Id" INTEGER PRIMARY KEY,
  "At" DATETIME NOT NULL,
  "UserName" TEXT NOT NULL DEFAULT '',
  "TableName" TEXT NOT NULL,
  "RecordKey" TEXT NOT NULL,
  "Operation" TEXT NOT NULL,
  "OldValues" TEXT NOT NULL DEFAULT '',
  "NewValues" TEXT NOT NULL DEFAULT ''
);
)sql",
};

static_assert(std::size(kSteps) == kSecuritySchemaVersion, "one step per schema version");

void EnsureVersionTable(TSqliteConnection& c) {
  c.ExecSQL("CREATE TABLE IF NOT EXISTS zam_schema_version (\"Version\" INTEGER NOT NULL)");
  if (c.Query("SELECT COUNT(*) FROM zam_schema_version").at(0).at(0).AsInteger() == 0)
    c.ExecSQL("INSERT INTO zam_schema_version (\"Version\") VALUES (0)");
}

}  // namespace

int SecuritySchemaVersion(TSqliteConnection& connection) {
  const auto exists =
      connection.Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                       {TVariant(TzamTableNames::SchemaVersion)});
  if (exists.at(0).at(0).AsInteger() == 0) return 0;
  const auto rows = connection.Query("SELECT MAX(\"Version\") FROM zam_schema_version");
  if (rows.empty() || rows[0].empty() || rows[0][0].IsNull()) return 0;
  return static_cast<int>(rows[0][0].AsInteger());
}

void UpgradeSecuritySchema(TSqliteConnection& connection, int target) {
  if (target > kSecuritySchemaVersion)
    throw EDatabaseError("This build knows the security schema up to version " +
                         IntToStr(kSecuritySchemaVersion) + ", not " + IntToStr(target));
  connection.Transaction([&] { EnsureVersionTable(connection); });
  for (int v = SecuritySchemaVersion(connection); v < target; ++v) {
    connection.Transaction([&] {
      connection.ExecSQL(kSteps[v]);
      connection.ExecSQL("UPDATE zam_schema_version SET \"Version\" = ?", {TVariant(v + 1)});
    });
  }
}
