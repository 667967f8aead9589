// The SQL schema of the security tables, for SQLite and PostgreSQL, and its migration.
//
// Tables and columns are the defaults of the bindings' field properties, so a manager
// pointed at these tables needs no further settings. Unique keys: user names, group names,
// permission names per form, grant pairs and membership pairs; names compare exactly
// (SQLite's BINARY collation, PostgreSQL's deterministic text equality: case-sensitive, byte
// for byte).
//
// On PostgreSQL every table but the version and throttle tables also has an "Id" identity
// column as its primary key (the last column; the audit table's first, as on SQLite), so its
// rows read in insertion order as SQLite's do by rowid; the natural keys are UNIQUE
// constraints. The migration takes a transaction-level advisory lock, so instances that
// start together migrate one after the other, and installs the change-counter trigger on
// every table the store reads (TPgConnection::TrackChanges; not on the throttle's), so the
// application may later run as a role that cannot create triggers.
//
// The schema carries its version in zam_schema_version. UpgradeSecuritySchema applies the
// steps from the database's version up to the target, each in its own transaction, and
// never drops a table or a row: a later layout change is written as a new step that copies
// the data across. A database whose tables were created before versioning (version 0 with
// tables present) is adopted: the steps only create what is missing.
#pragma once

#include <string>

class TDbConnection;

struct TzamTableNames {
  static constexpr const char* Users = "zam_users";
  static constexpr const char* UserPermissions = "zam_user_permissions";
  static constexpr const char* Groups = "zam_groups";
  static constexpr const char* GroupPermissions = "zam_group_permissions";
  static constexpr const char* GroupMembers = "zam_group_members";
  static constexpr const char* Permissions = "zam_permissions";
  static constexpr const char* Audit = "zam_audit";
  static constexpr const char* SchemaVersion = "zam_schema_version";
  static constexpr const char* Throttle = "zam_throttle";  // PostgreSQL only
};

// The version this build creates: 1 = the six tables, 2 = the audit table, 3 = its indexes,
// 4 = the sign-in throttle's table (PostgreSQL; nothing on SQLite).
inline constexpr int kSecuritySchemaVersion = 4;

// 0 for a database without the version table.
int SecuritySchemaVersion(TDbConnection& connection);

// Brings the schema to target (at most kSecuritySchemaVersion). A database already at or
// beyond target is left alone. Raises EDatabaseError with the database's text when a step
// fails; that step's changes are rolled back, earlier steps stay.
void UpgradeSecuritySchema(TDbConnection& connection, int target = kSecuritySchemaVersion);
