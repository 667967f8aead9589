#include "platform/data/detail/SqliteTableDriver.h"

#include "platform/data/detail/SqliteDb.h"
#include "platform/data/detail/SqliteTypes.h"
#include "platform/rtl/SysUtils.h"

namespace detail {

namespace {

const char* const kChanged = "Record changed by another user";

}  // namespace

TSqliteTableDriver::TSqliteTableDriver(TSqliteConnection& connection, std::string tableName)
    : FConnection(connection), FTableName(std::move(tableName)) {}

std::vector<TColumnDef> TSqliteTableDriver::Describe() {
  TSqliteDb& db = FConnection.Db();
  FColumns.clear();
  FQuoted.clear();
  {
    // The table name is a parameter here, so whatever it holds it names at most a table.
    TSqliteStmt st =
        db.Prepare("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1) ORDER BY cid");
    st.Bind(1, TVariant(FTableName));
    while (st.Step()) {
      TColumnDef c;
      c.Name = st.Column(0).AsString();
      c.DeclaredType = st.Column(1).AsString();
      c.DataType = SqliteFieldType(c.DeclaredType, c.Size);
      c.Required = st.Column(2).AsInteger() != 0;
      c.PrimaryKey = st.Column(3).AsInteger() != 0;
      FQuoted.push_back(QuoteIdent(c.Name));
      FColumns.push_back(std::move(c));
    }
  }
  if (FColumns.empty()) throw EDatabaseError("Table '" + FTableName + "' does not exist");
  FQuotedTable = QuoteIdent(FTableName);
  FRowId.clear();
  for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
    bool taken = false;
    for (const TColumnDef& c : FColumns) taken = taken || SameText(c.Name, candidate);
    if (!taken) {
      FRowId = candidate;
      break;
    }
  }
  if (FRowId.empty())
    throw EDatabaseError("Table '" + FTableName + "' hides its rowid behind its column names");
  FSelectList = FRowId;
  for (const std::string& q : FQuoted) FSelectList += ", " + q;
  try {
    db.Prepare("SELECT " + FSelectList + " FROM " + FQuotedTable + " ORDER BY " + FRowId);
  } catch (const EDatabaseError& e) {
    throw EDatabaseError("Table '" + FTableName +
                         "' cannot be edited here (it needs a rowid): " + e.Message());
  }
  return FColumns;
}

void TSqliteTableDriver::ReadAll(std::vector<TDbRow>& rows) {
  TSqliteDb& db = FConnection.Db();
  FReadStamp = FConnection.ChangeStamp(FTableName);
  TSqliteStmt st =
      db.Prepare("SELECT " + FSelectList + " FROM " + FQuotedTable + " ORDER BY " + FRowId);
  const size_t n = FColumns.size();
  size_t count = 0;
  while (st.Step()) {
    // Reuse the row vectors of the previous read: a re-read then allocates little.
    if (count == rows.size()) rows.emplace_back();
    TDbRow& row = rows[count++];
    row.Key = st.Column(0);
    row.Values.resize(n);
    for (size_t c = 0; c < n; ++c) row.Values[c] = st.Column(static_cast<int>(c) + 1);
  }
  rows.resize(count);
}

template <class Body>
auto TSqliteTableDriver::Write(Body&& body) {
  TSqliteDb& db = FConnection.Db();
  const bool nested = db.InTransaction();
  db.Run(nested ? "SAVEPOINT zam_write" : "BEGIN IMMEDIATE");
  try {
    // Under the write lock nobody else commits: the stamps before and after differ by this
    // write alone.
    const TSqliteChangeStamp before = FConnection.ChangeStamp(FTableName);
    auto result = body(db);
    const TSqliteChangeStamp after = FConnection.ChangeStamp(FTableName);
    db.Run(nested ? "RELEASE zam_write" : "COMMIT");
    if (before == FReadStamp) FReadStamp = after;
    return result;
  } catch (...) {
    try {
      if (nested) {
        db.Run("ROLLBACK TO zam_write");
        db.Run("RELEASE zam_write");
      } else {
        db.Run("ROLLBACK");
      }
    } catch (const Exception&) {
      // The first error is the one worth reporting.
    }
    throw;
  }
}

std::string TSqliteTableDriver::MatchClause() const {
  std::string where = FRowId + " = ?";
  for (size_t c = 0; c < FColumns.size(); ++c) {
    // Blobs compare as bytes, whatever storage class a value came in with.
    if (IsBinaryFieldType(FColumns[c].DataType))
      where += " AND CAST(" + FQuoted[c] + " AS BLOB) IS ?";
    else
      where += " AND " + FQuoted[c] + " IS ?";
  }
  return where;
}

void TSqliteTableDriver::BindMatch(TSqliteStmt& st, int first, const TDbRow& original) const {
  st.Bind(first, original.Key);
  for (size_t c = 0; c < FColumns.size(); ++c)
    st.Bind(first + 1 + static_cast<int>(c), original.Values[c], FColumns[c].DataType);
}

TDbRow TSqliteTableDriver::ReadReturned(TSqliteStmt& st) const {
  TDbRow row;
  row.Key = st.Column(0);
  row.Values.reserve(FColumns.size());
  for (size_t c = 0; c < FColumns.size(); ++c)
    row.Values.push_back(st.Column(static_cast<int>(c) + 1));
  return row;
}

TDbRow TSqliteTableDriver::Insert(const std::vector<TVariant>& values,
                                  const std::vector<bool>& assigned) {
  std::string names, marks;
  for (size_t c = 0; c < FColumns.size(); ++c) {
    if (!assigned[c]) continue;
    if (!names.empty()) names += ", ", marks += ", ";
    names += FQuoted[c];
    marks += "?";
  }
  const std::string sql =
      "INSERT INTO " + FQuotedTable +
      (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")") +
      " RETURNING " + FSelectList;
  return Write([&](TSqliteDb& db) {
    TSqliteStmt st = db.Prepare(sql);
    int p = 1;
    for (size_t c = 0; c < FColumns.size(); ++c)
      if (assigned[c]) st.Bind(p++, values[c], FColumns[c].DataType);
    if (!st.Step()) throw EDatabaseError("The database stored no row");
    TDbRow row = ReadReturned(st);
    while (st.Step()) {
    }
    return row;
  });
}

TDbRow TSqliteTableDriver::Update(const TDbRow& original, const std::vector<TVariant>& values,
                                  const std::vector<bool>& changed) {
  std::string set;
  for (size_t c = 0; c < FColumns.size(); ++c) {
    if (!changed[c]) continue;
    if (!set.empty()) set += ", ";
    set += FQuoted[c] + " = ?";
  }
  if (set.empty()) return original;
  const std::string sql = "UPDATE " + FQuotedTable + " SET " + set + " WHERE " + MatchClause() +
                          " RETURNING " + FSelectList;
  return Write([&](TSqliteDb& db) {
    TSqliteStmt st = db.Prepare(sql);
    int p = 1;
    for (size_t c = 0; c < FColumns.size(); ++c)
      if (changed[c]) st.Bind(p++, values[c], FColumns[c].DataType);
    BindMatch(st, p, original);
    if (!st.Step()) throw EDatabaseError(kChanged);
    TDbRow row = ReadReturned(st);
    while (st.Step()) {
    }
    return row;
  });
}

void TSqliteTableDriver::Delete(const TDbRow& original) {
  const std::string sql = "DELETE FROM " + FQuotedTable + " WHERE " + MatchClause();
  Write([&](TSqliteDb& db) {
    TSqliteStmt st = db.Prepare(sql);
    BindMatch(st, 1, original);
    while (st.Step()) {
    }
    if (sqlite3_changes64(db.Handle()) == 0) throw EDatabaseError(kChanged);
    return 0;
  });
}

bool TSqliteTableDriver::ChangedSinceRead() {
  return !(FConnection.ChangeStamp(FTableName) == FReadStamp);
}

}  // namespace detail
