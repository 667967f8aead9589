// The PostgreSQL driver of TPgTable: one table, rows keyed by primary key (or ctid).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/data/PgConnection.h"
#include "platform/data/TableDriver.h"

struct pg_result;

namespace detail {

class TPgDb;
class TPgParams;

class TPgTableDriver : public TTableDriver {
 public:
  // REQUIRES: connection outlives this driver (the table closes before it goes).
  TPgTableDriver(TPgConnection& connection, std::string tableName);

  std::vector<TColumnDef> Describe() override;
  void ReadAll(std::vector<TDbRow>& rows) override;
  TDbRow Insert(const std::vector<TVariant>& values, const std::vector<bool>& assigned) override;
  TDbRow Update(const TDbRow& original, const std::vector<TVariant>& values,
                const std::vector<bool>& changed) override;
  void Delete(const TDbRow& original) override;
  bool ChangedSinceRead() override;
  bool ReadChanges(std::vector<TRowChange>& changes) override;
  // No change counter nor log is installed nor read: every write of the table's writers
  // across servers would otherwise take the one counter row's lock in turn.
  void SetUntracked() override { FUntracked = true; }

 private:
  struct TColumn {
    std::string Quoted;
    std::string Read;   // the expression read and compared: "col", "col::timestamp(0)", ...
    std::string Match;  // "<Read> IS NOT DISTINCT FROM " or, for key columns, "col = "
    std::string Cast;   // appended to the parameter: "" or "::text"
  };
  // Runs body inside one transaction (a savepoint inside the connection's own transaction)
  // and keeps the read stamp current when nothing but this write moved the counter.
  template <class Body>
  auto Write(Body&& body);
  // "<key> AND col IS NOT DISTINCT FROM $n ..." for every column, numbered from `first` on.
  std::string MatchClause(int first) const;
  void BuildChangesQuery(const std::string& oid);
  void AddMatch(TPgParams& p, const TDbRow& original) const;
  // The row whose first column is result column `first`.
  TDbRow RowOf(const pg_result* result, int row, int first) const;
  TDbRow RowOf(const pg_result* result, int row) const {
    return RowOf(result, row, FByCtid ? 1 : 0);
  }

  TPgConnection& FConnection;
  std::string FTableName;
  std::string FSchema, FRelName;  // as the catalog spells them
  std::string FQuotedTable;
  std::string FSelectList;  // ctid (tables without a key) and every column's Read
  std::string FOrderBy;
  bool FByCtid = false;
  bool FUntracked = false;
  std::vector<size_t> FKeyColumns;  // the primary key's columns, in table order
  std::vector<TColumnDef> FColumns;
  std::vector<TColumn> FCols;
  TPgChangeStamp FReadStamp;
  // The query of ReadChanges ("" while the table's changes are not logged), and when the log
  // was last read and trimmed.
  std::string FChangesQuery;
  std::chrono::steady_clock::time_point FLogReadAt, FTrimmedAt;
  bool FMayTrim = false;
};

}  // namespace detail
