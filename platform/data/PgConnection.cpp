#include "platform/data/PgConnection.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/data/DataSet.h"
#include "platform/data/PgTable.h"
#include "platform/data/detail/PgDb.h"
#include "platform/data/detail/PgTableDriver.h"
#include "platform/rtl/Log.h"
#include "platform/rtl/SysUtils.h"

const TClassInfo& TPgConnection::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TPgConnection>("TPgConnection", &TComponent::StaticClassInfo())
          .String("ConnectionString", &TPgConnection::ConnectionString,
                  &TPgConnection::SetConnectionString)
          .String("PasswordFile", &TPgConnection::PasswordFile, &TPgConnection::SetPasswordFile)
          .String("PasswordEnv", &TPgConnection::PasswordEnv, &TPgConnection::SetPasswordEnv)
          .Boolean("Connected", &TPgConnection::Connected, &TPgConnection::SetConnected, false)
          .Build();
  return info;
}

TPgConnection::TPgConnection(TComponent* owner) : TDbConnection(owner) {}

TPgConnection::~TPgConnection() {
  CloseDataSetsDiscarding();
}

void TPgConnection::SetConnectionString(const std::string& value) {
  if (value == FConnectionString) return;
  if (Connected()) throw EDatabaseError("Cannot change ConnectionString of an open connection");
  FConnectionString = value;
}

void TPgConnection::SetPasswordFile(const std::string& path) {
  if (path == FPasswordFile) return;
  if (Connected()) throw EDatabaseError("Cannot change PasswordFile of an open connection");
  FPasswordFile = path;
}

void TPgConnection::SetPasswordEnv(const std::string& name) {
  if (name == FPasswordEnv) return;
  if (Connected()) throw EDatabaseError("Cannot change PasswordEnv of an open connection");
  FPasswordEnv = name;
}

std::unique_ptr<detail::TPgDb> TPgConnection::OpenAnother() const {
  return std::make_unique<detail::TPgDb>(FConnectionString, Password());
}

std::string TPgConnection::Password() const {
  if (!FPasswordFile.empty()) {
    std::ifstream in(FPasswordFile);
    std::string line;
    if (!in || !std::getline(in, line))
      throw EDatabaseError("Cannot read the password file '" + FPasswordFile + "'");
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
  }
  if (!FPasswordEnv.empty()) {
    const char* value = std::getenv(FPasswordEnv.c_str());
    if (!value)
      throw EDatabaseError("The environment variable '" + FPasswordEnv +
                           "' that should hold the database password is not set");
    return value;
  }
  return "";
}

void TPgConnection::Connect() {
  if (FDb) return;
  if (FConnectionString.empty()) throw EDatabaseError("Missing ConnectionString of the connection");
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(FConnectionString.c_str(), &error);
  if (!options) {
    const std::string message = error ? Trim(error) : "out of memory";
    if (error) PQfreemem(error);
    throw EDatabaseError("Invalid connection string: " + message);
  }
  bool hasPassword = false;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    hasPassword = hasPassword || (std::string(o->keyword) == "password" && o->val && *o->val);
  PQconninfoFree(options);
  // A password in the string would sit in clear on command lines, in logs and form files.
  if (hasPassword)
    throw EDatabaseError(
        "The connection string must not hold a password: use PasswordFile or PasswordEnv");
  if (!FEverConnected) {
    FDb = std::make_unique<detail::TPgDb>(FConnectionString, Password());
    FEverConnected = true;
  } else {
    try {
      FDb = std::make_unique<detail::TPgDb>(FConnectionString, Password());
    } catch (const EDatabaseError& e) {
      LogLine(std::string("database: connecting again failed: ") + e.what());
      throw EDatabaseUnavailable(kDatabaseUnavailable);
    }
    LogLine("database: connected again");
  }
  ++FEpoch;
}

void TPgConnection::Disconnect() {
  FDb.reset();
  FEverConnected = false;
  FTransactionOpen = false;
}

bool TPgConnection::Connected() const {
  return FDb != nullptr;
}

detail::TPgDb& TPgConnection::Db() {
  // Under an open transaction the statement fails on the lost connection: its earlier
  // statements are gone with it and must not be followed by later ones committed alone.
  if (FDb && !FTransactionOpen && FDb->Lost()) FDb.reset();
  Connect();
  return *FDb;
}

int64_t TPgConnection::ExecSQL(const std::string& sql, const std::vector<TVariant>& params) {
  detail::TPgDb& db = Db();
  // Inside a transaction a refused statement would spoil the whole transaction: undo it alone.
  const bool guard = db.InTransaction();
  if (guard) db.Exec("SAVEPOINT zam_stmt");
  detail::TPgResult r;
  try {
    if (params.empty()) {
      r = db.Exec(sql);
    } else {
      detail::TPgParams p;
      for (const TVariant& v : params) p.Add(v);
      r = db.Exec(detail::PgPlaceholders(sql), p);
    }
  } catch (const detail::EPgError& e) {
    if (guard) db.RollbackQuietly("zam_stmt");
    db.Raise(e);
  }
  if (guard && db.InTransaction()) db.Exec("RELEASE SAVEPOINT zam_stmt");
  const char* tuples = r ? PQcmdTuples(r.get()) : "";
  return *tuples ? std::atoll(tuples) : 0;
}

std::vector<std::vector<TVariant>> TPgConnection::Query(const std::string& sql,
                                                        const std::vector<TVariant>& params) {
  detail::TPgDb& db = Db();
  const bool guard = db.InTransaction();
  if (guard) db.Exec("SAVEPOINT zam_stmt");
  detail::TPgResult r;
  try {
    detail::TPgParams p;
    for (const TVariant& v : params) p.Add(v);
    r = db.Exec(params.empty() ? sql : detail::PgPlaceholders(sql), p);
  } catch (const detail::EPgError& e) {
    if (guard) db.RollbackQuietly("zam_stmt");
    db.Raise(e);
  }
  if (guard && db.InTransaction()) db.Exec("RELEASE SAVEPOINT zam_stmt");
  std::vector<std::vector<TVariant>> rows;
  const int n = PQntuples(r.get()), cols = PQnfields(r.get());
  rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::vector<TVariant> row;
    row.reserve(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) row.push_back(detail::PgValue(r.get(), i, c, false));
    rows.push_back(std::move(row));
  }
  return rows;
}

void TPgConnection::StartTransaction() {
  detail::TPgDb& db = Db();
  if (db.InTransaction()) throw EDatabaseError("A transaction is already active");
  db.Exec("BEGIN");
  FTransactionOpen = true;
}

void TPgConnection::Commit() {
  if (!InTransaction()) throw EDatabaseError("No transaction is active");
  FTransactionOpen = false;
  try {
    FDb->Exec("COMMIT");
  } catch (const detail::EPgError& e) {
    // A deferred constraint refuses at commit; the transaction is gone either way.
    ++FEpoch;
    FDb->Raise(e);
  }
}

void TPgConnection::Rollback() {
  if (!InTransaction()) throw EDatabaseError("No transaction is active");
  FTransactionOpen = false;
  if (!FDb->Lost()) FDb->Exec("ROLLBACK");  // else the server has rolled it back
  // Rows a table wrote inside the transaction are gone, and the counter went back with
  // them: make the tables re-read.
  ++FEpoch;
}

bool TPgConnection::InTransaction() const {
  return FDb && (FDb->InTransaction() || (FTransactionOpen && FDb->Lost()));
}

void TPgConnection::BeginChangeChecks() {
  FBatchingStamps = true;
  FStamps.clear();
}

void TPgConnection::EndChangeChecks() {
  FBatchingStamps = false;
  FStamps.clear();
}

TPgChangeStamp TPgConnection::ChangeStamp(const std::string& schema, const std::string& table) {
  detail::TPgDb& db = Db();
  if (FBatchingStamps) {
    auto it = FStamps.find(schema);
    if (it == FStamps.end()) {
      // Every counter of the schema in one round trip: a store checks all its tables at once.
      detail::TPgResult all;
      try {
        all = db.Exec("SELECT table_name, version FROM " + detail::PgQuoteIdent(schema) +
                      ".zam_change_counter");
      } catch (const detail::EPgError& e) {
        db.Raise(e);
      }
      auto& versions = FStamps[schema];
      for (int i = 0; i < PQntuples(all.get()); ++i)
        versions[PQgetvalue(all.get(), i, 0)] = std::atoll(PQgetvalue(all.get(), i, 1));
      it = FStamps.find(schema);
    }
    TPgChangeStamp stamp;
    stamp.Epoch = FEpoch;
    if (auto v = it->second.find(table); v != it->second.end()) stamp.Version = v->second;
    return stamp;
  }
  detail::TPgParams p;
  p.Add(TVariant(table));
  detail::TPgResult r;
  try {
    r = db.Exec("SELECT version FROM " + detail::PgQuoteIdent(schema) +
                    ".zam_change_counter WHERE table_name = $1",
                p);
  } catch (const detail::EPgError& e) {
    db.Raise(e);
  }
  TPgChangeStamp stamp;
  stamp.Epoch = FEpoch;
  if (PQntuples(r.get()) > 0) stamp.Version = std::atoll(PQgetvalue(r.get(), 0, 0));
  return stamp;
}

namespace {

bool HasTrigger(detail::TPgDb& db, const std::string& schema, const std::string& table,
                const char* trigger) {
  detail::TPgParams p;
  p.Add(TVariant(schema));
  p.Add(TVariant(table));
  p.Add(TVariant(std::string(trigger)));
  return PQntuples(db.Exec("SELECT 1 FROM pg_trigger tg JOIN pg_class c ON c.oid = tg.tgrelid "
                           "JOIN pg_namespace n ON n.oid = c.relnamespace "
                           "WHERE tg.tgname = $3 AND n.nspname = $1 AND c.relname = $2",
                           p)
                       .get()) > 0;
}

// The primary key's column names, in the key's order; empty for a table without one.
std::vector<std::string> KeyColumnNames(detail::TPgDb& db, const std::string& qualified) {
  detail::TPgParams p;
  p.Add(TVariant(qualified));
  detail::TPgResult r = db.Exec(
      "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
      "AND a.attnum = ANY (i.indkey::int2[]) WHERE i.indrelid = $1::regclass AND i.indisprimary "
      "ORDER BY array_position(i.indkey::int2[], a.attnum)",
      p);
  std::vector<std::string> names;
  for (int i = 0; i < PQntuples(r.get()); ++i) names.emplace_back(PQgetvalue(r.get(), i, 0));
  return names;
}

std::string QuoteLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Both functions run with their owner's rights (every name in them qualified), so a role that
// may write the tables needs no rights on the log. The counter moves in a BEFORE trigger, so each
// writing statement holds the counter's row lock from its start to its transaction's end: versions
// are handed out in commit order. The row trigger then logs each changed row's key under the
// version of its transaction, and a reader that has seen version v has seen every log entry up to
// v.
void InstallChangeLog(detail::TPgDb& db, const std::string& qs, const std::string& qt,
                      const std::vector<std::string>& keyColumns) {
  db.Exec("CREATE TABLE IF NOT EXISTS " + qs +
          ".zam_change_log (table_name text NOT NULL, version bigint NOT NULL, key jsonb, "
          "at timestamptz NOT NULL DEFAULT now())");
  db.Exec("CREATE INDEX IF NOT EXISTS zam_change_log_version ON " + qs +
          ".zam_change_log (table_name, version)");
  db.Exec(
      "CREATE OR REPLACE FUNCTION " + qs +
      ".zam_bump_change_counter() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
      "SET search_path = pg_catalog, pg_temp AS $zam$ DECLARE v bigint; BEGIN "
      "INSERT INTO " +
      qs +
      ".zam_change_counter AS c (table_name, version) VALUES (TG_TABLE_NAME, 1) "
      "ON CONFLICT (table_name) DO UPDATE SET version = c.version + 1 RETURNING version INTO v; "
      "IF TG_OP = 'TRUNCATE' AND to_regclass('" +
      qs + ".zam_change_log') IS NOT NULL THEN INSERT INTO " + qs +
      ".zam_change_log (table_name, version, key) VALUES (TG_TABLE_NAME, v, NULL); END IF; "
      "RETURN NULL; END $zam$");
  db.Exec("CREATE OR REPLACE FUNCTION " + qs +
          ".zam_log_change() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
          "SET search_path = pg_catalog, pg_temp AS $zam$ "
          "DECLARE v bigint; was jsonb; now_ jsonb; BEGIN "
          "SELECT version INTO v FROM " +
          qs +
          ".zam_change_counter WHERE table_name = TG_TABLE_NAME; "
          "IF TG_OP <> 'INSERT' THEN SELECT jsonb_object_agg(k, to_jsonb(OLD) -> k) INTO was "
          "FROM unnest(TG_ARGV) AS k; END IF; "
          "IF TG_OP <> 'DELETE' THEN SELECT jsonb_object_agg(k, to_jsonb(NEW) -> k) INTO now_ "
          "FROM unnest(TG_ARGV) AS k; END IF; "
          "IF was IS NOT NULL THEN INSERT INTO " +
          qs +
          ".zam_change_log (table_name, version, key) VALUES (TG_TABLE_NAME, v, was); END IF; "
          "IF now_ IS NOT NULL AND now_ IS DISTINCT FROM was THEN INSERT INTO " +
          qs +
          ".zam_change_log (table_name, version, key) VALUES (TG_TABLE_NAME, v, now_); END IF; "
          "RETURN NULL; END $zam$");
  db.Exec("DROP TRIGGER IF EXISTS zam_change_counter ON " + qt);
  db.Exec("CREATE TRIGGER zam_change_counter BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON " +
          qt + " FOR EACH STATEMENT EXECUTE FUNCTION " + qs + ".zam_bump_change_counter()");
  std::string args;
  for (const std::string& k : keyColumns) args += (args.empty() ? "" : ", ") + QuoteLiteral(k);
  db.Exec("CREATE TRIGGER zam_change_log AFTER INSERT OR UPDATE OR DELETE ON " + qt +
          " FOR EACH ROW EXECUTE FUNCTION " + qs + ".zam_log_change(" + args + ")");
}

}  // namespace

void TPgConnection::TrackChanges(const std::string& schema, const std::string& table) {
  detail::TPgDb& db = Db();
  const std::string qs = detail::PgQuoteIdent(schema);
  const std::string qt = qs + "." + detail::PgQuoteIdent(table);
  const bool counted = HasTrigger(db, schema, table, "zam_change_counter");
  if (counted && HasTrigger(db, schema, table, "zam_change_log")) return;
  if (schema.find("$zam$") != std::string::npos)
    throw EDatabaseError("Schema '" + schema + "' cannot hold the change counter");
  const std::vector<std::string> keyColumns = KeyColumnNames(db, qt);
  if (counted && keyColumns.empty()) return;  // nothing to log by: the counter alone

  const bool nested = db.InTransaction();
  db.Exec(nested ? "SAVEPOINT zam_track" : "BEGIN");
  try {
    // One installer at a time across all processes: CREATE ... IF NOT EXISTS alone races.
    db.Exec("SELECT pg_advisory_xact_lock(hashtext('zam_change_counter'))");
    db.Exec("CREATE TABLE IF NOT EXISTS " + qs +
            ".zam_change_counter (table_name text PRIMARY KEY, "
            "version bigint NOT NULL DEFAULT 0)");
    detail::TPgParams row;
    row.Add(TVariant(table));
    db.Exec(
        "INSERT INTO " + qs + ".zam_change_counter (table_name) VALUES ($1) ON CONFLICT DO NOTHING",
        row);
    if (!HasTrigger(db, schema, table, "zam_change_log")) {
      if (keyColumns.empty()) {
        InstallChangeLog(db, qs, qt, {});
        db.Exec("DROP TRIGGER zam_change_log ON " + qt);
      } else {
        InstallChangeLog(db, qs, qt, keyColumns);
      }
    }
    db.Exec(nested ? "RELEASE SAVEPOINT zam_track" : "COMMIT");
  } catch (const detail::EPgError& e) {
    db.RollbackQuietly(nested ? "zam_track" : "");
    // Counted already but not logged: a role that may not change the schema keeps the
    // counter, and others' changes are read table by table as before.
    if (counted) {
      LogLine("Changes of table '" + table + "' are not logged, so others' writes are read " +
              "again whole: " + e.Message());
      return;
    }
    throw EDatabaseError("Cannot track changes of table '" + table + "': " + e.Message());
  }
}

bool TPgConnection::TableExists(const std::string& table) {
  // The name exactly as given, in the schemas the connection's search_path shows.
  const auto rows = Query(
      "SELECT COUNT(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
      "c.relnamespace WHERE c.relname = $1 AND n.nspname = ANY (current_schemas(false)) AND "
      "c.relkind IN ('r', 'p', 'v', 'm', 'f')",
      {TVariant(table)});
  return rows.at(0).at(0).AsInteger() > 0;
}

TDataSet* TPgConnection::CreateTable(TComponent* owner, const std::string& table) {
  auto* t = new TPgTable(owner);
  t->SetConnection(this);
  t->SetTableName(table);
  return t;
}

std::unique_ptr<TTableDriver> TPgConnection::CreateTableDriver(const std::string& table) {
  return std::make_unique<detail::TPgTableDriver>(*this, table);
}
