// The libpq connection behind TPgConnection. Private to the dataset layer's PostgreSQL driver.
//
// Every statement with values goes through PQexecParams: values travel as parameters, never
// inside the statement text. Values come back in text form and are turned into TVariants by
// their column type (see PgValue below).
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/FieldType.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

namespace detail {

// A refused statement, with the server's diagnostics kept so a caller that can still query
// (after its rollback) can name the columns of the violated constraint.
class EPgError : public EDatabaseError {
 public:
  EPgError(const std::string& message, std::string sqlState, std::string schema, std::string table,
           std::string column, std::string constraint)
      : EDatabaseError(message),
        SqlState(std::move(sqlState)),
        Schema(std::move(schema)),
        Table(std::move(table)),
        Column(std::move(column)),
        Constraint(std::move(constraint)) {}
  std::string SqlState, Schema, Table, Column, Constraint;
};

struct TPgResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using TPgResult = std::unique_ptr<PGresult, TPgResultDeleter>;

// Parameters in the form PQexecParams takes. Blobs go in binary form (no escaping), every
// other value as text whose type the server infers from where the parameter stands.
class TPgParams {
 public:
  // A DateTime is written in the form `hint` asks for (ftDate, ftTime, else date and time);
  // a binary `hint` sends a String as bytea.
  void Add(const TVariant& value, TFieldType hint = ftUnknown);
  int Count() const { return static_cast<int>(FValues.size()); }
  const Oid* Types() const { return FTypes.data(); }
  const char* const* Values();
  const int* Lengths() const { return FLengths.data(); }
  const int* Formats() const { return FFormats.data(); }

 private:
  std::vector<std::string> FValues;
  std::vector<bool> FNull;
  std::vector<Oid> FTypes;
  std::vector<int> FLengths, FFormats;
  std::vector<const char*> FPointers;
};

class TPgDb {
 public:
  // conninfo: a URI or key=value string; password: empty to leave it to libpq (PGPASSWORD,
  // ~/.pgpass). Raises EDatabaseError "Cannot connect to database: <libpq's message>".
  TPgDb(const std::string& conninfo, const std::string& password);
  ~TPgDb();
  TPgDb(const TPgDb&) = delete;
  TPgDb& operator=(const TPgDb&) = delete;

  PGconn* Handle() const { return FConn; }
  // One statement with parameters ($1...). Raises EPgError with the server's message.
  TPgResult Exec(const std::string& sql, TPgParams& params);
  TPgResult Exec(const std::string& sql);  // no parameters: several statements allowed
  // A transaction block is open (an explicit one or a write's own). False once the
  // connection is lost: the server has rolled it back.
  bool InTransaction() const;
  // The server closed the connection or could not be reached: every statement fails until
  // the connection is made again.
  bool Lost() const { return PQstatus(FConn) == CONNECTION_BAD; }
  // Rolls back to `savepoint` (or the whole transaction when empty), ignoring a failure: the
  // error that made the caller roll back is the one worth reporting.
  void RollbackQuietly(const std::string& savepoint = "");
  // The message for a refused row, in the layer's wording: "UNIQUE constraint failed:
  // users.username (users_username_key)", "NOT NULL constraint failed: users.username",
  // "CHECK constraint failed: users_logins_check", "FOREIGN KEY constraint failed: ...".
  // Looks the constraint's columns up when the connection can still query; the server's own
  // message for any other error.
  std::string DescribeError(const EPgError& e);
  // Raises what the refusal means to the layer above: EDatabaseConstraint (worded by
  // RefusedWrite.h, DescribeError's text as its detail, logged), EDatabaseNotWritable for a
  // read-only transaction or a full or failing disk, else EDatabaseError with the server's
  // message. Call after the rollback, so the constraint's columns can still be looked up.
  [[noreturn]] void Raise(const EPgError& e);

 private:
  [[noreturn]] void Fail(PGresult* result);
  // The violated constraint's columns in key order (unique and foreign keys: looked up while
  // the connection can query; not null: the server's column), else none.
  std::vector<std::string> ConstraintColumns(const EPgError& e);
  PGconn* FConn = nullptr;
};

// `"name"`, inner quotes doubled.
std::string PgQuoteIdent(const std::string& name);
// The value of row `row`, column `col` of a result, as stored: Null; Integer for integer
// types and booleans (0/1); Float for float4/float8; String for everything else (numeric as
// its exact text, dates and times as ISO text, bytea as its bytes). `exactNumeric` false reads
// numeric as Float (for ad hoc queries).
TVariant PgValue(const PGresult* r, int row, int col, bool exactNumeric = true);
// SQL with SQLite-style `?` placeholders rewritten to $1, $2... (outside quotes and
// comments); text that already uses $n, or has no `?`, comes back unchanged.
std::string PgPlaceholders(const std::string& sql);

}  // namespace detail
