#include "platform/data/detail/PgDb.h"

#include "platform/data/RefusedWrite.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/data/DbConnection.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Log.h"

namespace detail {

namespace {

// The type oids this layer reads (pg_type.h; stable across server versions).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

std::string FloatText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Shortest text that reads back as the same double, as the server prints its floats.
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea's hex output form ("\x0a0b..."), the one the connection asks for.
std::string DecodeBytea(const char* s, int len) {
  if (len < 2 || s[0] != '\\' || s[1] != 'x') {
    size_t n = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &n);
    if (!raw) throw EDatabaseError("Cannot read a bytea value");
    std::string out(reinterpret_cast<char*>(raw), n);
    PQfreemem(raw);
    return out;
  }
  std::string out;
  out.reserve(static_cast<size_t>(len - 2) / 2);
  for (int i = 2; i + 1 < len; i += 2)
    out.push_back(static_cast<char>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1])));
  return out;
}

std::string Field(const PGresult* r, int code) {
  const char* s = PQresultErrorField(r, code);
  return s ? s : "";
}

}  // namespace

void TPgParams::Add(const TVariant& value, TFieldType hint) {
  std::string text;
  bool null = false;
  Oid type = 0;  // the server infers it from the parameter's place
  int format = 0;
  switch (value.VarType()) {
    case TVarType::Empty:
    case TVarType::Null:
      null = true;
      break;
    case TVarType::Boolean:
      text = value.AsBoolean() ? "true" : "false";
      break;
    case TVarType::Integer:
      text = IntToStr(value.AsInteger());
      break;
    case TVarType::Float:
      text = FloatText(value.AsFloat());
      break;
    case TVarType::DateTime: {
      const TDateTime d = value.AsDateTime();
      text = hint == ftDate ? DateToStr(d) : hint == ftTime ? TimeToStr(d) : DateTimeToStr(d);
      break;
    }
    case TVarType::String:
      text = value.AsString();
      if (IsBinaryFieldType(hint)) {
        type = kBytea;
        format = 1;
      }
      break;
    case TVarType::Array:
      throw EDatabaseError("An array cannot be stored in a column");
  }
  FValues.push_back(std::move(text));
  FNull.push_back(null);
  FTypes.push_back(type);
  FLengths.push_back(static_cast<int>(FValues.back().size()));
  FFormats.push_back(format);
}

const char* const* TPgParams::Values() {
  FPointers.clear();
  for (size_t i = 0; i < FValues.size(); ++i)
    FPointers.push_back(FNull[i] ? nullptr : FValues[i].c_str());
  return FPointers.data();
}

TPgDb::TPgDb(const std::string& conninfo, const std::string& password) {
  std::vector<const char*> keys{"dbname", "client_encoding", "fallback_application_name"};
  std::vector<const char*> values{conninfo.c_str(), "UTF8", "zam"};
  if (!password.empty()) {
    keys.push_back("password");
    values.push_back(password.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  FConn = PQconnectdbParams(keys.data(), values.data(), /*expand_dbname=*/1);
  if (!FConn || PQstatus(FConn) != CONNECTION_OK) {
    std::string message = FConn ? Trim(PQerrorMessage(FConn)) : "out of memory";
    if (FConn) PQfinish(FConn);
    FConn = nullptr;
    throw EDatabaseError("Cannot connect to database: " + message);
  }
  // CREATE ... IF NOT EXISTS and friends talk to the client; nobody here listens.
  PQsetNoticeProcessor(
      FConn, [](void*, const char*) {}, nullptr);
  try {
    // The forms every reader of values relies on, whatever the server's defaults say.
    Exec(
        "SET DateStyle = 'ISO, YMD'; SET TimeZone = 'UTC'; SET bytea_output = 'hex'; "
        "SET extra_float_digits = 1");
  } catch (...) {
    PQfinish(FConn);
    FConn = nullptr;
    throw;
  }
}

TPgDb::~TPgDb() {
  if (FConn) PQfinish(FConn);
}

void TPgDb::Fail(PGresult* result) {
  if (Lost()) {
    // Where the server is and what it said is for the operator, not for whoever clicked.
    LogLine("database: the connection was lost: " + Trim(PQerrorMessage(FConn)));
    if (result) PQclear(result);
    throw EDatabaseUnavailable(kDatabaseUnavailable);
  }
  if (!result) throw EDatabaseError(Trim(PQerrorMessage(FConn)));
  std::string message = Field(result, PG_DIAG_MESSAGE_PRIMARY);
  if (message.empty()) message = Trim(PQresultErrorMessage(result));
  EPgError e(message, Field(result, PG_DIAG_SQLSTATE), Field(result, PG_DIAG_SCHEMA_NAME),
             Field(result, PG_DIAG_TABLE_NAME), Field(result, PG_DIAG_COLUMN_NAME),
             Field(result, PG_DIAG_CONSTRAINT_NAME));
  PQclear(result);
  throw e;
}

TPgResult TPgDb::Exec(const std::string& sql, TPgParams& params) {
  PGresult* r = PQexecParams(FConn, sql.c_str(), params.Count(), params.Types(), params.Values(),
                             params.Lengths(), params.Formats(), /*resultFormat=*/0);
  const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(r);
  return TPgResult(r);
}

TPgResult TPgDb::Exec(const std::string& sql) {
  PGresult* r = PQexec(FConn, sql.c_str());
  const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) Fail(r);
  return TPgResult(r);
}

bool TPgDb::InTransaction() const {
  const PGTransactionStatusType st = PQtransactionStatus(FConn);
  return st == PQTRANS_ACTIVE || st == PQTRANS_INTRANS || st == PQTRANS_INERROR;
}

void TPgDb::RollbackQuietly(const std::string& savepoint) {
  PGresult* r = PQexec(
      FConn,
      savepoint.empty()
          ? "ROLLBACK"
          : ("ROLLBACK TO SAVEPOINT " + savepoint + "; RELEASE SAVEPOINT " + savepoint).c_str());
  PQclear(r);
}

std::vector<std::string> TPgDb::ConstraintColumns(const EPgError& e) {
  std::vector<std::string> columns;
  if (e.SqlState == "23502") {
    if (!e.Column.empty()) columns.push_back(e.Column);
    return columns;
  }
  if ((e.SqlState != "23505" && e.SqlState != "23503") || e.Constraint.empty() ||
      PQtransactionStatus(FConn) == PQTRANS_INERROR)
    return columns;
  // A unique constraint or a unique index (both show under the index's name), in key order.
  TPgParams p;
  p.Add(TVariant(e.Constraint));
  p.Add(TVariant(e.Schema));
  p.Add(TVariant(e.Table));
  try {
    TPgResult r = Exec(
        "SELECT a.attname FROM pg_constraint c JOIN pg_class t ON t.oid = c.conrelid "
        "JOIN pg_namespace n ON n.oid = t.relnamespace "
        "CROSS JOIN LATERAL unnest(c.conkey) WITH ORDINALITY k(attnum, ord) "
        "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.attnum "
        "WHERE c.conname = $1 AND n.nspname = $2 AND t.relname = $3 ORDER BY k.ord",
        p);
    if (PQntuples(r.get()) == 0)
      r = Exec(
          "SELECT a.attname FROM pg_class ic JOIN pg_namespace n ON n.oid = ic.relnamespace "
          "JOIN pg_index i ON i.indexrelid = ic.oid "
          "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY k(attnum, ord) "
          "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
          "WHERE ic.relname = $1 AND n.nspname = $2 AND $3 <> '' ORDER BY k.ord",
          p);
    for (int i = 0; i < PQntuples(r.get()); ++i) columns.emplace_back(PQgetvalue(r.get(), i, 0));
  } catch (const EDatabaseError&) {
    columns.clear();  // the constraint's name alone still says what was refused
  }
  return columns;
}

namespace {

const char* ConstraintKindText(const std::string& state) {
  return state == "23502"   ? "NOT NULL"
         : state == "23505" ? "UNIQUE"
         : state == "23503" ? "FOREIGN KEY"
         : state == "23514" ? "CHECK"
         : state == "23P01" ? "EXCLUSION"
                            : nullptr;
}

std::string Describe(const EPgError& e, const std::vector<std::string>& columns) {
  const char* kind = ConstraintKindText(e.SqlState);
  if (!kind) return e.Message();
  const std::string table = e.Table.empty() ? "?" : e.Table;
  if (e.SqlState == "23502") return "NOT NULL constraint failed: " + table + "." + e.Column;
  std::string names;
  for (const std::string& c : columns) names += (names.empty() ? "" : ", ") + table + "." + c;
  if (names.empty()) return std::string(kind) + " constraint failed: " + e.Constraint;
  return std::string(kind) + " constraint failed: " + names + " (" + e.Constraint + ")";
}

}  // namespace

std::string TPgDb::DescribeError(const EPgError& e) {
  return Describe(e, ConstraintColumns(e));
}

void TPgDb::Raise(const EPgError& e) {
  const std::string& state = e.SqlState;
  // Read-only transaction (a standby, default_transaction_read_only), disk full, I/O error.
  if (state == "25006" || state == "53100" || state == "58030") RaiseNotWritable(e.Message());
  if (!ConstraintKindText(state)) throw EDatabaseError(e.Message());
  std::vector<std::string> columns = ConstraintColumns(e);
  const std::string detail = Describe(e, columns);
  const TConstraintKind kind = state == "23502"   ? TConstraintKind::NotNull
                               : state == "23505" ? TConstraintKind::Unique
                               : state == "23503" ? TConstraintKind::ForeignKey
                                                  : TConstraintKind::Check;
  // SQLite cannot name the columns of a foreign key; neither does this driver, so both say
  // the same.
  if (kind == TConstraintKind::ForeignKey) columns.clear();
  RaiseConstraint(kind, e.Table, std::move(columns), detail);
}

std::string PgQuoteIdent(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

TVariant PgValue(const PGresult* r, int row, int col, bool exactNumeric) {
  if (PQgetisnull(r, row, col)) return Null;
  const char* s = PQgetvalue(r, row, col);
  const int len = PQgetlength(r, row, col);
  switch (PQftype(r, col)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return TVariant(static_cast<int64_t>(std::strtoll(s, nullptr, 10)));
    case kBool:
      return TVariant(int64_t(s[0] == 't' ? 1 : 0));
    case kFloat4:
    case kFloat8:
      return TVariant(std::strtod(s, nullptr));  // also reads NaN and Infinity
    case kNumeric:
      if (!exactNumeric) return TVariant(std::strtod(s, nullptr));
      return TVariant(std::string(s, static_cast<size_t>(len)));
    case kBytea:
      return TVariant(DecodeBytea(s, len));
    default:
      return TVariant(std::string(s, static_cast<size_t>(len)));
  }
}

std::string PgPlaceholders(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  int next = 0;
  const size_t n = sql.size();
  for (size_t i = 0; i < n;) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {  // a literal or a quoted name: copied whole
      size_t j = i + 1;
      while (j < n && !(sql[j] == c && (j + 1 >= n || sql[j + 1] != c))) j += sql[j] == c ? 2 : 1;
      out.append(sql, i, j + 1 - i);
      i = j + 1;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      const size_t j = sql.find('\n', i);
      const size_t end = j == std::string::npos ? n : j;
      out.append(sql, i, end - i);
      i = end;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const size_t j = sql.find("*/", i + 2);
      const size_t end = j == std::string::npos ? n : j + 2;
      out.append(sql, i, end - i);
      i = end;
    } else if (c == '$') {
      if (i + 1 < n && sql[i + 1] >= '0' && sql[i + 1] <= '9') return sql;  // already numbered
      // A dollar-quoted body ($$...$$ or $tag$...$tag$) is copied whole.
      size_t j = i + 1;
      while (j < n && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
      if (j < n && sql[j] == '$') {
        const std::string tag = sql.substr(i, j + 1 - i);
        const size_t close = sql.find(tag, j + 1);
        const size_t end = close == std::string::npos ? n : close + tag.size();
        out.append(sql, i, end - i);
        i = end;
      } else {
        out += c;
        ++i;
      }
    } else if (c == '?') {
      out += '$';
      out += std::to_string(++next);
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return next ? out : sql;
}

}  // namespace detail
