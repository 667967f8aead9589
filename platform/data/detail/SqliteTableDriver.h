// The SQLite driver of TSqliteTable: one table, rows keyed by rowid.
#pragma once

#include <string>
#include <vector>

#include "platform/data/SqliteConnection.h"
#include "platform/data/TableDriver.h"

namespace detail {

class TSqliteDb;
class TSqliteStmt;

class TSqliteTableDriver : public TTableDriver {
 public:
  // REQUIRES: connection outlives this driver (the table closes before it goes).
  TSqliteTableDriver(TSqliteConnection& connection, std::string tableName);

  std::vector<TColumnDef> Describe() override;
  void ReadAll(std::vector<TDbRow>& rows) override;
  TDbRow Insert(const std::vector<TVariant>& values, const std::vector<bool>& assigned) override;
  TDbRow Update(const TDbRow& original, const std::vector<TVariant>& values,
                const std::vector<bool>& changed) override;
  void Delete(const TDbRow& original) override;
  bool ChangedSinceRead() override;

 private:
  // Runs body inside one transaction (a savepoint inside the connection's own transaction)
  // and keeps the read stamp current when nothing but this write happened since the read.
  template <class Body>
  auto Write(Body&& body);
  // " AND col IS ? ..." for every column, bound from index `first` on.
  std::string MatchClause() const;
  void BindMatch(TSqliteStmt& st, int first, const TDbRow& original) const;
  TDbRow ReadReturned(TSqliteStmt& st) const;

  TSqliteConnection& FConnection;
  std::string FTableName;
  std::string FQuotedTable;
  std::string FRowId;       // the name the rowid goes by in this table
  std::string FSelectList;  // rowid and every column, quoted
  std::vector<TColumnDef> FColumns;
  std::vector<std::string> FQuoted;
  TSqliteChangeStamp FReadStamp;
};

}  // namespace detail
