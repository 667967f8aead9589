#include "platform/data/detail/PgTableDriver.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/data/detail/PgDb.h"
#include "platform/rtl/CompilerWarnings.h"
#include "platform/rtl/Log.h"
#include "platform/rtl/SysUtils.h"

namespace detail {

namespace {

const char* const kChanged = "Record changed by another user";
// Beyond this many changed rows since the last read, reading the table again is cheaper.
constexpr int kMaxChanges = 2000;

TFieldType PgFieldType(const std::string& type) {
  static const std::pair<const char*, TFieldType> types[] = {
      {"int2", ftSmallint},
      {"int4", ftInteger},
      {"int8", ftLargeint},
      {"oid", ftLargeint},
      {"bool", ftBoolean},
      {"float4", ftFloat},
      {"float8", ftFloat},
      {"numeric", ftFloat},
      {"date", ftDate},
      {"time", ftTime},
      {"timetz", ftTime},
      {"timestamp", ftDateTime},
      {"timestamptz", ftDateTime},
      {"bytea", ftBlob},
  };
  for (const auto& [name, t] : types)
    if (type == name) return t;
  return ftString;
}

// Types whose values compare with `=` as themselves; the others (json, xml, geometric...)
// compare by their text, which is what this driver read.
bool ComparesAsItself(const std::string& type) {
  static const char* const types[] = {
      "int2", "int4", "int8",   "oid",       "bool",        "float4", "float8",  "numeric",
      "date", "time", "timetz", "timestamp", "timestamptz", "bytea",  "varchar", "bpchar",
      "text", "name", "uuid",   "char",      "jsonb",       "citext", "inet",    "interval"};
  for (const char* t : types)
    if (type == t) return true;
  return false;
}

int64_t Version(const PGresult* r) {
  return PQntuples(r) > 0 ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
}

}  // namespace

TPgTableDriver::TPgTableDriver(TPgConnection& connection, std::string tableName)
    : FConnection(connection), FTableName(std::move(tableName)) {}

std::vector<TColumnDef> TPgTableDriver::Describe() {
  TPgDb& db = FConnection.Db();
  FColumns.clear();
  FCols.clear();
  // The name is a parameter: whatever it holds, it names at most a relation. As written
  // first (a quoted mixed-case name), then folded as the server folds unquoted names, then
  // split at its last dot into schema and table.
  TPgParams p;
  p.Add(TVariant(FTableName));
  const size_t dot = FTableName.rfind('.');
  p.Add(TVariant(dot == std::string::npos ? "" : FTableName.substr(0, dot)));
  p.Add(TVariant(dot == std::string::npos ? "" : FTableName.substr(dot + 1)));
  TPgResult rel = db.Exec(
      "SELECT c.oid, n.nspname, c.relname, c.relkind FROM pg_class c "
      "JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.oid = coalesce(to_regclass(quote_ident($1)), to_regclass(quote_ident(lower($1))), "
      "CASE WHEN $2 <> '' AND $3 <> '' THEN coalesce("
      "to_regclass(quote_ident($2) || '.' || quote_ident($3)), "
      "to_regclass(quote_ident(lower($2)) || '.' || quote_ident(lower($3)))) END)",
      p);
  if (PQntuples(rel.get()) == 0) throw EDatabaseError("Table '" + FTableName + "' does not exist");
  const std::string oid = PQgetvalue(rel.get(), 0, 0);
  FSchema = PQgetvalue(rel.get(), 0, 1);
  FRelName = PQgetvalue(rel.get(), 0, 2);
  const char kind = PQgetvalue(rel.get(), 0, 3)[0];
  if (kind != 'r' && kind != 'p')
    throw EDatabaseError("Table '" + FTableName + "' cannot be edited here (it is not a table)");
  FQuotedTable = PgQuoteIdent(FSchema) + "." + PgQuoteIdent(FRelName);

  TPgParams q;
  q.Add(TVariant(oid));
  TPgResult cols = db.Exec(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), coalesce(b.typname, t.typname), "
      "a.attnotnull, coalesce(a.attnum = ANY (i.indkey::int2[]), false), "
      "CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END "
      "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
      "LEFT JOIN pg_type b ON t.typtype = 'd' AND b.oid = t.typbasetype "
      "LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
      "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      q);
  std::string keyOrder;
  FKeyColumns.clear();
  for (int i = 0; i < PQntuples(cols.get()); ++i) {
    TColumnDef c;
    c.Name = PQgetvalue(cols.get(), i, 0);
    c.DeclaredType = PQgetvalue(cols.get(), i, 1);
    const std::string type = PQgetvalue(cols.get(), i, 2);
    c.DataType = PgFieldType(type);
    c.Required = PQgetvalue(cols.get(), i, 3)[0] == 't';
    c.PrimaryKey = PQgetvalue(cols.get(), i, 4)[0] == 't';
    const int typmod = std::atoi(PQgetvalue(cols.get(), i, 5));
    if ((type == "varchar" || type == "bpchar") && typmod > 4) c.Size = typmod - 4;

    TColumn col;
    col.Quoted = PgQuoteIdent(c.Name);
    // Whole seconds, as the rest of the layer keeps dates; the write compares the same form.
    if (type == "timestamp")
      col.Read = col.Quoted + "::timestamp(0)";
    else if (type == "timestamptz")
      col.Read = "(" + col.Quoted + " AT TIME ZONE 'UTC')::timestamp(0)";
    else if (type == "time" || type == "timetz")
      col.Read = col.Quoted + "::time(0)";
    else
      col.Read = col.Quoted;
    if (c.PrimaryKey) {
      col.Match = col.Read + " = ";  // NOT NULL, and the index finds the row
    } else if (ComparesAsItself(type)) {
      col.Match = col.Read + " IS NOT DISTINCT FROM ";
    } else {
      col.Match = col.Quoted + "::text IS NOT DISTINCT FROM ";
      col.Cast = "::text";
    }
    if (c.PrimaryKey) {
      keyOrder += (keyOrder.empty() ? "" : ", ") + col.Quoted;
      FKeyColumns.push_back(FColumns.size());
    }
    FCols.push_back(std::move(col));
    FColumns.push_back(std::move(c));
  }
  FByCtid = keyOrder.empty();
  FOrderBy = FByCtid ? "ctid" : keyOrder;
  FSelectList = FByCtid ? "ctid::text" : "";
  for (const TColumn& col : FCols) FSelectList += (FSelectList.empty() ? "" : ", ") + col.Read;
  if (!FUntracked) {
    FConnection.TrackChanges(FSchema, FRelName);
    BuildChangesQuery(oid);
  }
  return FColumns;
}

void TPgTableDriver::BuildChangesQuery(const std::string& oid) {
  FChangesQuery.clear();
  if (FByCtid) return;
  TPgDb& db = FConnection.Db();
  TPgParams p;
  p.Add(TVariant(oid));
  p.Add(TVariant(PgQuoteIdent(FSchema) + ".zam_change_log"));
  // Logged, and readable by this role (one that may not read it reads tables whole).
  TPgResult logged = db.Exec(
      "SELECT EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = $1::oid AND "
      "tgname = 'zam_change_log') AND to_regclass($2) IS NOT NULL, "
      "CASE WHEN to_regclass($2) IS NULL THEN false ELSE has_table_privilege($2, 'SELECT') END, "
      "CASE WHEN to_regclass($2) IS NULL THEN false ELSE has_table_privilege($2, 'DELETE') END",
      p);
  const auto yes = [&](int col) { return PQgetvalue(logged.get(), 0, col)[0] == 't'; };
  if (!yes(0) || !yes(1)) return;
  FMayTrim = yes(2);
  // The log names a row by its key columns' values as JSON text; keys read through an
  // expression (dates to whole seconds) would not match what the rows hold.
  std::string keys, match;
  for (size_t c : FKeyColumns) {
    if (FCols[c].Read != FCols[c].Quoted) return;
    std::string name = "'";
    for (char ch : FColumns[c].Name) name += ch == '\'' ? std::string("''") : std::string(1, ch);
    name += "'";
    const std::string part = "(zam_log.key->>" + name + ")::" + FColumns[c].DeclaredType;
    keys += ", " + part;
    match += std::string(match.empty() ? "" : " AND ") + FCols[c].Quoted + " = " + part;
  }
  FChangesQuery = "SELECT zam_log.version, zam_log.key IS NULL" + keys + ", zam_row.* FROM " +
                  PgQuoteIdent(FSchema) +
                  ".zam_change_log zam_log LEFT JOIN LATERAL (SELECT true AS zam_found, " +
                  FSelectList + " FROM " + FQuotedTable + " WHERE " + match +
                  ") zam_row ON true WHERE zam_log.table_name = $1 AND zam_log.version > "
                  "$2::bigint ORDER BY zam_log.version LIMIT " +
                  std::to_string(kMaxChanges + 1);
}

TDbRow TPgTableDriver::RowOf(const pg_result* result, int row, int first) const {
  const int offset = first;
  TDbRow r;
  r.Values.reserve(FColumns.size());
  for (size_t c = 0; c < FColumns.size(); ++c)
    r.Values.push_back(PgValue(result, row, static_cast<int>(c) + offset));
  // The dataset finds a row again by its key (after a re-read, say): the primary key's value,
  // an array of them for a composite key, or the ctid.
  if (FByCtid) {
    r.Key = PgValue(result, row, first - 1);
  } else if (FKeyColumns.size() == 1) {
    r.Key = r.Values[FKeyColumns[0]];
  } else {
    std::vector<TVariant> key;
    for (size_t c : FKeyColumns) key.push_back(r.Values[c]);
    r.Key = TVariant(std::move(key));
  }
  return r;
}

void TPgTableDriver::ReadAll(std::vector<TDbRow>& rows) {
  TPgDb& db = FConnection.Db();
  // The stamp before the rows: a commit in between shows in the rows and moves the counter
  // past the stamp, which costs one needless re-read at most and never a missed one.
  if (!FUntracked) FReadStamp = FConnection.ChangeStamp(FSchema, FRelName);
  FLogReadAt = std::chrono::steady_clock::now();
  TPgResult r;
  try {
    r = db.Exec("SELECT " + FSelectList + " FROM " + FQuotedTable + " ORDER BY " + FOrderBy);
  } catch (const EPgError& e) {
    db.Raise(e);
  }
  const int n = PQntuples(r.get());
  rows.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rows[static_cast<size_t>(i)] = RowOf(r.get(), i);
}

template <class Body>
auto TPgTableDriver::Write(Body&& body) {
  TPgDb& db = FConnection.Db();
  const bool nested = db.InTransaction();
  if (FUntracked && !nested) {
    // One statement, committed on its own: no counter to hold.
    try {
      return body(db);
    } catch (const EPgError& e) {
      db.Raise(e);
    }
  }
  const std::string counter = PgQuoteIdent(FSchema) + ".zam_change_counter";
  TPgParams name;
  name.Add(TVariant(FRelName));
  db.Exec(nested ? "SAVEPOINT zam_write" : "BEGIN");
  try {
    // Holding the counter's row lock, no other writer of this table commits until this
    // transaction ends: the counter moves by this write alone.
    if (FUntracked) {
      auto result = body(db);
      db.Exec("RELEASE SAVEPOINT zam_write");
      return result;
    }
    const int64_t before = Version(
        db.Exec("SELECT version FROM " + counter + " WHERE table_name = $1 FOR UPDATE", name)
            .get());
    auto result = body(db);
    const int64_t after =
        Version(db.Exec("SELECT version FROM " + counter + " WHERE table_name = $1", name).get());
    db.Exec(nested ? "RELEASE SAVEPOINT zam_write" : "COMMIT");
    const TPgChangeStamp was{before, FReadStamp.Epoch};
    if (was == FReadStamp && after == before + 1) FReadStamp.Version = after;
    return result;
  } catch (const EPgError& e) {
    db.RollbackQuietly(nested ? "zam_write" : "");
    db.Raise(e);
  } catch (...) {
    db.RollbackQuietly(nested ? "zam_write" : "");
    throw;
  }
}

std::string TPgTableDriver::MatchClause(int first) const {
  std::string where;
  int n = first;
  if (FByCtid) where = "ctid = $" + std::to_string(n++) + "::tid";
  for (const TColumn& col : FCols)
    where += (where.empty() ? "" : " AND ") + col.Match + "$" + std::to_string(n++) + col.Cast;
  return where;
}

void TPgTableDriver::AddMatch(TPgParams& p, const TDbRow& original) const {
  if (FByCtid) p.Add(original.Key);
  for (size_t c = 0; c < FColumns.size(); ++c) p.Add(original.Values[c], FColumns[c].DataType);
}

TDbRow TPgTableDriver::Insert(const std::vector<TVariant>& values,
                              const std::vector<bool>& assigned) {
  std::string names, marks;
  TPgParams p;
  for (size_t c = 0; c < FColumns.size(); ++c) {
    if (!assigned[c]) continue;
    if (!names.empty()) names += ", ", marks += ", ";
    names += FCols[c].Quoted;
    p.Add(values[c], FColumns[c].DataType);
    ZAM_GCC_IGNORE_BEGIN("-Wrestrict")  // GCC 12 false positive: "$" + string
    marks += "$" + std::to_string(p.Count());
    ZAM_GCC_IGNORE_END
  }
  const std::string sql =
      "INSERT INTO " + FQuotedTable +
      (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")") +
      " RETURNING " + FSelectList;
  return Write([&](TPgDb& db) {
    TPgResult r = db.Exec(sql, p);
    if (PQntuples(r.get()) == 0) throw EDatabaseError("The database stored no row");
    return RowOf(r.get(), 0);
  });
}

TDbRow TPgTableDriver::Update(const TDbRow& original, const std::vector<TVariant>& values,
                              const std::vector<bool>& changed) {
  std::string set;
  TPgParams p;
  for (size_t c = 0; c < FColumns.size(); ++c) {
    if (!changed[c]) continue;
    p.Add(values[c], FColumns[c].DataType);
    set += (set.empty() ? "" : ", ") + FCols[c].Quoted + " = $" + std::to_string(p.Count());
  }
  if (set.empty()) return original;
  const std::string sql = "UPDATE " + FQuotedTable + " SET " + set + " WHERE " +
                          MatchClause(p.Count() + 1) + " RETURNING " + FSelectList;
  AddMatch(p, original);
  return Write([&](TPgDb& db) {
    TPgResult r = db.Exec(sql, p);
    if (PQntuples(r.get()) == 0) throw EDatabaseError(kChanged);
    return RowOf(r.get(), 0);
  });
}

void TPgTableDriver::Delete(const TDbRow& original) {
  const std::string sql = "DELETE FROM " + FQuotedTable + " WHERE " + MatchClause(1);
  TPgParams p;
  AddMatch(p, original);
  Write([&](TPgDb& db) {
    TPgResult r = db.Exec(sql, p);
    if (std::atoll(PQcmdTuples(r.get())) == 0) throw EDatabaseError(kChanged);
    return 0;
  });
}

bool TPgTableDriver::ChangedSinceRead() {
  if (FUntracked) return true;
  return !(FConnection.ChangeStamp(FSchema, FRelName) == FReadStamp);
}

bool TPgTableDriver::ReadChanges(std::vector<TRowChange>& changes) {
  using std::chrono::steady_clock;
  changes.clear();
  if (FChangesQuery.empty()) return false;
  const steady_clock::time_point now = steady_clock::now();
  // Entries an hour old may have been trimmed (below) by any reader.
  if (now - FLogReadAt > std::chrono::minutes(50)) return false;
  const TPgChangeStamp current = FConnection.ChangeStamp(FSchema, FRelName);
  // A rollback or a new connection: what this driver wrote may be gone, unlogged.
  if (current.Epoch != FReadStamp.Epoch || current.Version < FReadStamp.Version) return false;
  if (current == FReadStamp) return true;
  TPgDb& db = FConnection.Db();
  TPgParams p;
  p.Add(TVariant(FRelName));
  p.Add(TVariant(FReadStamp.Version));
  TPgResult r;
  try {
    r = db.Exec(FChangesQuery, p);
  } catch (const EPgError& e) {
    db.Raise(e);
  }
  const int n = PQntuples(r.get());
  if (n > kMaxChanges) return false;
  const int keyCount = static_cast<int>(FKeyColumns.size());
  int64_t seen = current.Version;
  std::set<std::string> keys;
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (PQgetvalue(r.get(), i, 1)[0] == 't') {  // emptied (TRUNCATE)
      changes.clear();
      return false;
    }
    seen = std::max<int64_t>(seen, std::atoll(PQgetvalue(r.get(), i, 0)));
    // Each entry is joined with the row as stored now: a key met again adds nothing.
    text.clear();
    for (int k = 0; k < keyCount; ++k) text.append(PQgetvalue(r.get(), i, 2 + k)).push_back('\x1f');
    if (!keys.insert(text).second) continue;
    TRowChange change;
    for (int k = 0; k < keyCount; ++k) change.Key.push_back(PgValue(r.get(), i, 2 + k));
    change.Exists = !PQgetisnull(r.get(), i, 2 + keyCount);
    if (change.Exists) change.Row = RowOf(r.get(), i, 3 + keyCount);
    changes.push_back(std::move(change));
  }
  FReadStamp.Version = seen;
  FLogReadAt = now;
  if (FMayTrim && now - FTrimmedAt > std::chrono::minutes(10) && !db.InTransaction()) {
    FTrimmedAt = now;
    TPgParams table;
    table.Add(TVariant(FRelName));
    try {
      db.Exec("DELETE FROM " + PgQuoteIdent(FSchema) +
                  ".zam_change_log WHERE table_name = $1 AND at < now() - interval '1 hour'",
              table);
    } catch (const EPgError& e) {
      LogLine("The change log of table '" + FRelName + "' was not trimmed: " + e.Message());
    }
  }
  return true;
}

}  // namespace detail
