#include "platform/data/detail/SqliteDb.h"

#include "platform/data/RefusedWrite.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace detail {

namespace {

// The columns SQLite names after "...constraint failed: ": "t.a, t.b" gives t and {a, b}.
// An index on expressions is named as "index 'x'" and gives no columns.
void ParseColumns(const std::string& message, std::string& table,
                  std::vector<std::string>& columns) {
  const std::string::size_type colon = message.find(": ");
  if (colon == std::string::npos) return;
  std::string_view rest(message);
  rest.remove_prefix(colon + 2);
  while (!rest.empty()) {
    const std::string::size_type comma = rest.find(", ");
    const std::string_view item = rest.substr(0, comma);
    const std::string::size_type dot = item.find('.');
    if (dot == std::string_view::npos || item.starts_with("index '")) {
      columns.clear();
      return;
    }
    table = std::string(item.substr(0, dot));
    columns.emplace_back(item.substr(dot + 1));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 2);
  }
}

}  // namespace

void RaiseSqliteError(int rc, const std::string& message, bool writing) {
  std::string table;
  std::vector<std::string> columns;
  switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      ParseColumns(message, table, columns);
      RaiseConstraint(TConstraintKind::Unique, table, columns, message);
    case SQLITE_CONSTRAINT_NOTNULL:
      ParseColumns(message, table, columns);
      RaiseConstraint(TConstraintKind::NotNull, table, columns, message);
    case SQLITE_CONSTRAINT_CHECK:
      RaiseConstraint(TConstraintKind::Check, "", {}, message);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      RaiseConstraint(TConstraintKind::ForeignKey, "", {}, message);
    default:
      break;
  }
  switch (rc & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_FULL:
      RaiseNotWritable(message);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      // A device that fails a read is not a refused write; one that fails a write is.
      if (writing) RaiseNotWritable(message);
      break;
    default:
      break;
  }
  throw EDatabaseError(message);
}

TSqliteStmt::~TSqliteStmt() {
  if (FOwned) {
    sqlite3_finalize(FStmt);
    return;
  }
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

void TSqliteStmt::Bind(int index, const TVariant& value, TFieldType hint) {
  int rc = SQLITE_OK;
  switch (value.VarType()) {
    case TVarType::Empty:
    case TVarType::Null:
      rc = sqlite3_bind_null(FStmt, index);
      break;
    case TVarType::Boolean:
      rc = sqlite3_bind_int64(FStmt, index, value.AsBoolean() ? 1 : 0);
      break;
    case TVarType::Integer:
      rc = sqlite3_bind_int64(FStmt, index, value.AsInteger());
      break;
    case TVarType::Float:
      rc = sqlite3_bind_double(FStmt, index, value.AsFloat());
      break;
    case TVarType::DateTime: {
      const TDateTime d = value.AsDateTime();
      const std::string s = hint == ftDate   ? DateToStr(d)
                            : hint == ftTime ? TimeToStr(d)
                                             : DateTimeToStr(d);
      rc = sqlite3_bind_text(FStmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    case TVarType::String: {
      const std::string s = value.AsString();
      rc = IsBinaryFieldType(hint)
               ? sqlite3_bind_blob(FStmt, index, s.data(), static_cast<int>(s.size()),
                                   SQLITE_TRANSIENT)
               : sqlite3_bind_text(FStmt, index, s.data(), static_cast<int>(s.size()),
                                   SQLITE_TRANSIENT);
      break;
    }
    case TVarType::Array:
      throw EDatabaseError("An array cannot be stored in a column");
  }
  if (rc != SQLITE_OK) throw EDatabaseError(sqlite3_errmsg(FDb));
}

bool TSqliteStmt::Step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const std::string message = sqlite3_errmsg(FDb);
  // A statement that changes nothing itself (COMMIT) still writes when it ends a transaction.
  const bool writing = !sqlite3_stmt_readonly(FStmt) || !sqlite3_get_autocommit(FDb);
  sqlite3_reset(FStmt);
  RaiseSqliteError(rc, message, writing);
}

TVariant TSqliteStmt::Column(int index) const {
  switch (sqlite3_column_type(FStmt, index)) {
    case SQLITE_INTEGER:
      return TVariant(static_cast<int64_t>(sqlite3_column_int64(FStmt, index)));
    case SQLITE_FLOAT:
      return TVariant(sqlite3_column_double(FStmt, index));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, index));
      return TVariant(std::string(p, static_cast<size_t>(sqlite3_column_bytes(FStmt, index))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(FStmt, index));
      const int n = sqlite3_column_bytes(FStmt, index);
      return TVariant(n ? std::string(p, static_cast<size_t>(n)) : std::string());
    }
    default:
      return Null;
  }
}

TSqliteDb::TSqliteDb(const std::string& path, int busyTimeoutMs) {
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &FDb, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
    sqlite3_close(FDb);
    FDb = nullptr;
    throw EDatabaseError("Cannot open database '" + path + "': " + message);
  }
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, busyTimeoutMs);
  sqlite3_update_hook(FDb, &TSqliteDb::UpdateHook, this);
  try {
    Exec("PRAGMA foreign_keys = ON");
    const bool memory =
        path == ":memory:" || path.empty() || path.find("mode=memory") != std::string::npos;
    if (!memory) {
      // WAL lets readers go on while one connection writes; NORMAL sync is safe under WAL.
      Exec("PRAGMA journal_mode = WAL");
      Exec("PRAGMA synchronous = NORMAL");
    }
  } catch (...) {
    sqlite3_close(FDb);
    FDb = nullptr;
    throw;
  }
}

TSqliteDb::~TSqliteDb() {
  for (auto& [sql, stmt] : FCache) sqlite3_finalize(stmt);
  sqlite3_close(FDb);
}

TSqliteStmt TSqliteDb::Prepare(const std::string& sql) {
  auto it = FCache.find(sql);
  if (it != FCache.end()) return TSqliteStmt(FDb, it->second);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(FDb, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt, nullptr) != SQLITE_OK)
    Fail();
  if (!stmt) throw EDatabaseError("Empty SQL statement");
  // Tables use a few statements each; text built by a caller for every call must not fill
  // the cache without bound.
  constexpr size_t kMaxCached = 512;
  if (FCache.size() >= kMaxCached) return TSqliteStmt(FDb, stmt, true);
  FCache.emplace(sql, stmt);
  return TSqliteStmt(FDb, stmt);
}

void TSqliteDb::Exec(const std::string& sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    const std::string message = err ? err : sqlite3_errmsg(FDb);
    sqlite3_free(err);
    RaiseSqliteError(sqlite3_extended_errcode(FDb), message, true);
  }
}

void TSqliteDb::Run(const std::string& sql) {
  TSqliteStmt st = Prepare(sql);
  while (st.Step()) {
  }
}

std::string TSqliteDb::ErrorMessage() const {
  return sqlite3_errmsg(FDb);
}

void TSqliteDb::Fail() const {
  throw EDatabaseError(ErrorMessage());
}

int64_t TSqliteDb::DataVersion() {
  TSqliteStmt st = Prepare("PRAGMA data_version");
  return st.Step() ? sqlite3_column_int64(st.Handle(), 0) : 0;
}

uint64_t TSqliteDb::OwnWrites() const {
  return static_cast<uint64_t>(sqlite3_total_changes64(FDb)) + FStatements;
}

uint64_t TSqliteDb::OwnWrites(const std::string& table) const {
  auto it = FTableWrites.find(LowerCase(table));
  return FStatements + (it == FTableWrites.end() ? 0 : it->second);
}

void TSqliteDb::UpdateHook(void* self, int, const char*, const char* table, sqlite3_int64) {
  auto* db = static_cast<TSqliteDb*>(self);
  ++db->FTableWrites[LowerCase(table)];
  ++db->FHookedChanges;
}

void TSqliteDb::CheckUnreportedChanges() {
  const auto total = static_cast<uint64_t>(sqlite3_total_changes64(FDb));
  // total_changes counts each changed row once, as the hook does; more rows than the hook
  // saw since the last check means some table changed without a report.
  if (total - FCheckedTotal > FHookedChanges) ++FStatements;
  FCheckedTotal = total;
  FHookedChanges = 0;
}

std::string QuoteIdent(const std::string& name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace detail
