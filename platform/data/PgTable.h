// TPgTable: a dataset over one table of a PostgreSQL database.
//
// Field types come from the column types (domains by their base type): int2 -> ftSmallint,
// int4 -> ftInteger, int8/oid -> ftLargeint, bool -> ftBoolean, float4/float8/numeric ->
// ftFloat, date -> ftDate, time/timetz -> ftTime, timestamp/timestamptz -> ftDateTime,
// varchar(n)/char(n) -> ftString (Size n), text and every other type -> ftString, bytea ->
// ftBlob. Dates and times read as ISO text in whole seconds (timestamptz in UTC); numeric reads
// as its exact text, so a write compares it digit for digit.
//
// TableName is looked up as written, then in lower case (how unquoted names are stored), in
// the connection's search_path, then split at its last dot into "schema.table"; only ordinary
// and partitioned tables open. Rows are keyed by the primary key, or by ctid in a table
// without one, and read in key order. Every statement takes its values as parameters; names
// are the catalog's own, quoted.
//
// Writes: one transaction each (a savepoint inside the connection's transaction). Update and
// delete match the key and every column's original value (IS NOT DISTINCT FROM), else
// EDatabaseError "Record changed by another user". A refused row raises EDatabaseConstraint in
// the same plain words as SQLite (RefusedWrite.h), with the constraint in the layer's wording
// as its Detail: "UNIQUE constraint failed: users.username (users_username_key)", "NOT NULL
// constraint failed: users.username", "CHECK constraint failed: users_logins_check",
// "FOREIGN KEY constraint failed: users.group_id (users_group_id_fkey)". A read-only
// transaction or a full disk raises EDatabaseNotWritable.
//
// Each write holds the table's change-counter row until its transaction ends, so writers of
// one table take turns across all server processes (and two transactions that write two
// tables in opposite orders can deadlock; the server then refuses one). Give tables a primary
// key: a ctid moves when VACUUM FULL or CLUSTER rewrites the table, and a dataset that read
// before then sees "Record changed by another user" until it is refreshed.
//
// Re-read on First: opening installs the change-counter trigger on the table (see
// TPgConnection); a move to the first record re-reads when the counter moved since the read
// by anything but this dataset's own writes. Schema changes (ALTER TABLE) do not move it:
// close and open the table after one.
#pragma once

#include <memory>

#include "platform/data/DbTable.h"
#include "platform/data/PgConnection.h"

class TPgTable : public TDbTable {
 public:
  explicit TPgTable(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TPgConnection* Connection() const { return static_cast<TPgConnection*>(DbConnection()); }
  // Raises EDatabaseError while the dataset is open.
  void SetConnection(TPgConnection* connection) { SetDbConnection(connection); }

  std::unique_ptr<TDataSet> NewCursor() const override;

 protected:
  std::unique_ptr<TTableDriver> CreateDriver() override;
};
