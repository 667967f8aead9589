// TSqliteTable: a dataset over one table of an SQLite database.
//
// Field types come from the declared column types: INTEGER/INT -> ftInteger, BIGINT ->
// ftLargeint, SMALLINT/TINYINT -> ftSmallint, BOOLEAN/BOOL -> ftBoolean, REAL/FLOAT/DOUBLE/
// NUMERIC/DECIMAL -> ftFloat, CURRENCY/MONEY -> ftCurrency, DATE -> ftDate, TIME -> ftTime,
// DATETIME/TIMESTAMP -> ftDateTime, CHAR/VARCHAR(n)/TEXT/CLOB -> ftString (Size n), NCHAR/
// NVARCHAR/NTEXT -> ftWideString, MEMO -> ftMemo, BLOB -> ftBlob; other names by SQLite's
// affinity rules ("...INT..." an integer, "...CHAR..." text, ...), text when none applies. Dates
// and times are stored as ISO text ("YYYY-MM-DD", "HH:MM:SS", "YYYY-MM-DD HH:MM:SS").
//
// Every statement is prepared with parameters; the table name and column names are quoted
// and must name the table and its real columns, so no property value can change what a
// statement does. Raises EDatabaseError "Table 'X' does not exist" for an unknown table.
#pragma once

#include <memory>

#include "platform/data/DbTable.h"
#include "platform/data/SqliteConnection.h"

class TSqliteTable : public TDbTable {
 public:
  explicit TSqliteTable(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TSqliteConnection* Connection() const { return static_cast<TSqliteConnection*>(DbConnection()); }
  // Raises EDatabaseError while the dataset is open.
  void SetConnection(TSqliteConnection* connection) { SetDbConnection(connection); }

  std::unique_ptr<TDataSet> NewCursor() const override;

 protected:
  std::unique_ptr<TTableDriver> CreateDriver() override;
};
