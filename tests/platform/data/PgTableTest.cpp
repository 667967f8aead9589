// What is particular to the PostgreSQL driver: field types from column types, values of every
// type surviving the optimistic check, tables keyed by ctid, quoted names, constraint
// messages, the connection's password sources and placeholders, and the change counter
// inside transactions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/data/PgConnection.h"
#include "platform/data/PgTable.h"
#include "platform/rtl/Streaming.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/PgCluster.h"
#include "tests/support/UniqueName.h"

namespace {

class PgTable : public ::testing::Test {
 protected:
  PgTable() : Root(nullptr) {}
  void SetUp() override {
    std::string why;
    Cluster = testsupport::SharedPgCluster(&why);
    if (!Cluster) GTEST_SKIP() << why;
    Schema = testsupport::UniqueName("pgt_");
    Admin = Connect(Cluster->Uri);
    Admin->ExecSQL("CREATE SCHEMA " + Schema);
    Uri = Cluster->Uri + "?options=-csearch_path%3D" + Schema;
    Db = Connect(Uri);
  }
  void TearDown() override {
    if (!Admin) return;
    for (TPgConnection* c : Connections)
      if (c != Admin) c->Close();  // a case leaves its datasets browsing: nothing to post
    Admin->ExecSQL("SET lock_timeout = '2s'; DROP SCHEMA IF EXISTS " + Schema + " CASCADE");
    Root.DestroyComponents();
  }
  TPgConnection* Connect(const std::string& uri) {
    auto* c = new TPgConnection(&Root);
    c->SetConnectionString(uri);
    c->SetPasswordFile(Cluster->PasswordFile);
    c->Open();
    Connections.push_back(c);
    return c;
  }
  TPgTable* Table(const std::string& name, TPgConnection* c = nullptr) {
    auto* t = new TPgTable(&Root);
    t->SetConnection(c ? c : Db);
    t->SetTableName(name);
    return t;
  }
  std::string Password() const {
    std::ifstream in(Cluster->PasswordFile);
    std::string line;
    std::getline(in, line);
    return line;
  }
  std::string Text(const std::string& sql) {
    auto rows = Db->Query(sql);
    return rows.empty() || rows[0][0].IsNull() ? "<null>" : rows[0][0].AsString();
  }

  TComponent Root;
  const testsupport::TPgClusterInfo* Cluster = nullptr;
  std::string Schema, Uri;
  TPgConnection* Admin = nullptr;
  TPgConnection* Db = nullptr;
  std::vector<TPgConnection*> Connections;
};

std::string PostError(TDataSet* t) {
  try {
    t->Post();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "";
}

// Each type: its field type, that a row holding such a value can be edited elsewhere (the
// write's comparison with the read value holds), and that a new value is stored as given.
TEST_F(PgTable, EveryColumnTypeReadsAndSurvivesTheWriteCheck) {
  struct Case {
    const char* type;
    TFieldType field;
    int size;
    const char* stored;   // SQL literal
    const char* read;     // AsString of the field
    const char* written;  // SetAsString
    const char* back;     // the column's text in the database afterwards
  };
  const Case cases[] = {
      {"smallint", ftSmallint, 0, "-7", "-7", "12", "12"},
      {"integer", ftInteger, 0, "2147483647", "2147483647", "-1", "-1"},
      {"bigint", ftLargeint, 0, "9007199254740993", "9007199254740993", "-9007199254740993",
       "-9007199254740993"},
      {"boolean", ftBoolean, 0, "true", "True", "False", "false"},
      {"double precision", ftFloat, 0, "0.1", "0.1", "2.5", "2.5"},
      {"real", ftFloat, 0, "0.3", "0.3", "1.25", "1.25"},
      {"numeric(20,10)", ftFloat, 0, "1234567890.0123456789", "1234567890.0123456789", "3.5",
       "3.5000000000"},
      {"date", ftDate, 0, "'2024-02-29'", "2024-02-29", "2025-01-31", "2025-01-31"},
      {"time", ftTime, 0, "'13:14:15.678'", "13:14:16", "07:08:09", "07:08:09"},
      {"timestamp", ftDateTime, 0, "'2024-02-29 13:14:15.25'", "2024-02-29 13:14:15",
       "2025-01-31 23:59:58", "2025-01-31 23:59:58"},
      {"timestamptz", ftDateTime, 0, "'2024-02-29 13:14:15+02'", "2024-02-29 11:14:15",
       "2025-01-31 10:00:00", "2025-01-31 10:00:00+00"},
      {"varchar(12)", ftString, 12, "'it''s'", "it's", "Grüße", "Grüße"},
      {"char(4)", ftString, 4, "'ab'", "ab  ", "wxyz", "wxyz"},
      {"text", ftString, 0, "'line\nnext'", "line\nnext", "", ""},
      {"bytea", ftBlob, 0, "'\\x00ff0a'::bytea", "" /* holds a NUL byte: compared below */, "raw",
       "\\x726177"},
      {"jsonb", ftString, 0, "'{\"a\": [1, 2]}'", "{\"a\": [1, 2]}", "{\"b\":true}",
       "{\"b\": true}"},
      {"json", ftString, 0, "'{\"a\" : 1}'", "{\"a\" : 1}", "[]", "[]"},
      {"uuid", ftString, 0, "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'",
       "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "00000000-0000-0000-0000-000000000001",
       "00000000-0000-0000-0000-000000000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Db->ExecSQL("DROP TABLE IF EXISTS t; CREATE TABLE t (id int PRIMARY KEY, v " +
                std::string(c.type) + " NOT NULL, other int)");
    Db->ExecSQL("INSERT INTO t VALUES (1, " + std::string(c.stored) + ", 0)");
    TPgTable* t = Table("t");
    t->Open();
    TField* v = t->FieldByName("v");
    EXPECT_EQ(v->DataType(), c.field);
    EXPECT_EQ(v->Size(), c.size);
    EXPECT_TRUE(v->Required());
    EXPECT_TRUE(t->FieldByName("id")->Required());
    if (c.field != ftBlob)
      EXPECT_EQ(v->AsString(), c.read);
    else
      EXPECT_EQ(v->AsString(), std::string("\0\xff\n", 3));
    // Another column: the row still holds every value read, whatever their type.
    t->Edit();
    t->FieldByName("other")->SetAsInteger(1);
    t->Post();
    EXPECT_EQ(Text("SELECT other FROM t"), "1");
    // The column itself.
    t->Edit();
    v->SetAsString(c.written);
    t->Post();
    EXPECT_EQ(Text("SELECT v::text FROM t"), c.back);
    // And once more on what the write returned.
    t->Edit();
    t->FieldByName("other")->SetAsInteger(2);
    t->Post();
    EXPECT_EQ(Text("SELECT other FROM t"), "2");
    delete t;
  }
}

TEST_F(PgTable, TableWithoutKeyWritesOneOfTwoEqualRows) {
  Db->ExecSQL("CREATE TABLE log (msg text, n int); INSERT INTO log VALUES ('a', 1), ('a', 1)");
  TPgTable* t = Table("log");
  t->Open();
  ASSERT_EQ(t->RecordCount(), 2);
  t->Edit();
  t->FieldByName("n")->SetAsInteger(2);
  t->Post();
  EXPECT_EQ(Text("SELECT string_agg(n::text, ',' ORDER BY n) FROM log"), "1,2");
  t->Last();
  t->Delete();
  EXPECT_EQ(Text("SELECT count(*) FROM log"), "1");
  // The row another session changed under it is refused, as in a keyed table.
  t->First();
  Admin->ExecSQL("UPDATE " + Schema + ".log SET msg = 'b'");
  t->Edit();
  t->FieldByName("n")->SetAsInteger(3);
  EXPECT_EQ(PostError(t), "Record changed by another user");
  t->Cancel();
}

TEST_F(PgTable, NamesAreQuotedAndLookedUpAsTheCatalogHoldsThem) {
  Db->ExecSQL(
      "CREATE TABLE \"Odd \"\"Name\" (\"Key\" int PRIMARY KEY, \"a b\" text); "
      "CREATE TABLE plain (id int PRIMARY KEY); CREATE VIEW v AS SELECT 1 AS x");
  TPgTable* odd = Table("Odd \"Name");
  odd->Open();
  odd->Append();
  odd->FieldByName("Key")->SetAsInteger(1);
  odd->FieldByName("a b")->SetAsString("x'); DROP TABLE plain; --");
  odd->Post();
  EXPECT_EQ(Text("SELECT \"a b\" FROM \"Odd \"\"Name\""), "x'); DROP TABLE plain; --");
  TPgTable* plain = Table("PLAIN");  // unquoted names are stored in lower case
  plain->Open();
  EXPECT_EQ(plain->FieldByName("id")->DataType(), ftInteger);
  TPgTable* qualified = Table(Schema + ".plain");
  qualified->Open();
  EXPECT_EQ(qualified->FieldCount(), 1);

  struct Case {
    const char* name;
    const char* message;
  };
  const Case refused[] = {
      {"missing", "Table 'missing' does not exist"},
      {"plain; DROP TABLE plain", "Table 'plain; DROP TABLE plain' does not exist"},
      {"v", "Table 'v' cannot be edited here (it is not a table)"},
  };
  for (const Case& c : refused) {
    TPgTable* t = Table(c.name);
    try {
      t->Open();
      ADD_FAILURE() << c.name << " opened";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_EQ(Text("SELECT count(*) FROM plain"), "0");
}

TEST_F(PgTable, ConstraintDetailNamesTheConstraintAndTheMessageTheFields) {
  Db->ExecSQL(
      "CREATE TABLE groups (id int PRIMARY KEY); INSERT INTO groups VALUES (1); "
      "CREATE TABLE members (id int PRIMARY KEY, grp int REFERENCES groups, a int, b int, "
      "CONSTRAINT pair UNIQUE (a, b), CONSTRAINT positive CHECK (a > 0)); "
      "CREATE UNIQUE INDEX members_b_only ON members (b) WHERE b > 100");
  Db->ExecSQL("INSERT INTO members VALUES (1, 1, 1, 1), (2, 1, 1, 200)");
  TPgTable* t = Table("members");
  t->Open();
  struct Case {
    int grp, a, b;
    const char* detail;   // the driver's own description, for the log
    const char* message;  // what a page shows
  };
  const Case cases[] = {
      {9, 5, 5, "FOREIGN KEY constraint failed: members.grp (members_grp_fkey)",
       "A value of this record refers to a record that does not exist."},
      {1, 1, 1, "UNIQUE constraint failed: members.a, members.b (pair)",
       "A record with the same a and b already exists."},
      {1, 0, 5, "CHECK constraint failed: positive", "A value of this record is not allowed."},
      {1, 7, 200, "UNIQUE constraint failed: members.b (members_b_only)",
       "A record with this b already exists."},
  };
  for (const Case& c : cases) {
    t->Append();
    t->FieldByName("id")->SetAsInteger(10);
    t->FieldByName("grp")->SetAsInteger(c.grp);
    t->FieldByName("a")->SetAsInteger(c.a);
    t->FieldByName("b")->SetAsInteger(c.b);
    try {
      t->Post();
      ADD_FAILURE() << c.detail << ": posted";
    } catch (const EDatabaseConstraint& e) {
      EXPECT_EQ(e.Detail, c.detail);
      EXPECT_EQ(e.Message(), c.message);
    }
    t->Cancel();
  }
  // The same from set-up SQL (column names for want of labels), and inside a transaction,
  // which stays usable.
  Db->StartTransaction();
  EXPECT_THROW(
      {
        try {
          Db->ExecSQL("INSERT INTO members VALUES (3, 1, 1, 1)");
        } catch (const EDatabaseConstraint& e) {
          EXPECT_EQ(e.Detail, "UNIQUE constraint failed: members.a, members.b (pair)");
          EXPECT_EQ(e.Message(), "A record with the same a and b already exists.");
          EXPECT_EQ(e.Fields, (std::vector<std::string>{"a", "b"}));
          throw;
        }
      },
      EDatabaseError);
  Db->ExecSQL("INSERT INTO members VALUES (3, 1, 3, 3)");
  Db->Commit();
  EXPECT_EQ(Text("SELECT count(*) FROM members"), "3");
}

TEST_F(PgTable, PasswordComesFromAFileOrAnEnvironmentVariableNeverTheString) {
  auto attempt = [&](const std::string& uri, const std::string& file, const std::string& env) {
    auto* c = new TPgConnection(&Root);
    c->SetConnectionString(uri);
    c->SetPasswordFile(file);
    c->SetPasswordEnv(env);
    try {
      c->Open();
      return std::string("connected");
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
  };
  const std::string password = Password();
  setenv("ZAM_TEST_PG_PASSWORD", password.c_str(), 1);
  setenv("ZAM_TEST_PG_WRONG", "wrong", 1);
  unsetenv("ZAM_TEST_PG_UNSET");

  EXPECT_EQ(attempt(Uri, "", "ZAM_TEST_PG_PASSWORD"), "connected");
  EXPECT_NE(attempt(Uri, "", "ZAM_TEST_PG_WRONG").find("Cannot connect to database: "),
            std::string::npos);
  EXPECT_EQ(attempt(Uri, "", "ZAM_TEST_PG_UNSET"),
            "The environment variable 'ZAM_TEST_PG_UNSET' that should hold the database password "
            "is not set");
  EXPECT_EQ(attempt(Uri, "/nonexistent/pw", ""), "Cannot read the password file '/nonexistent/pw'");
  const std::string withPassword =
      "postgresql://postgres:" + password + "@" + Cluster->Uri.substr(Cluster->Uri.find('@') + 1);
  EXPECT_EQ(attempt(withPassword, "", ""),
            "The connection string must not hold a password: use PasswordFile or PasswordEnv");
  EXPECT_EQ(attempt("host=127.0.0.1 password=x", "", ""),
            "The connection string must not hold a password: use PasswordFile or PasswordEnv");
  unsetenv("ZAM_TEST_PG_PASSWORD");
}

TEST_F(PgTable, ParametersTakeQuestionMarksOutsideQuotes) {
  Db->ExecSQL("CREATE TABLE kv (k text PRIMARY KEY, v text, n numeric, f boolean)");
  EXPECT_EQ(Db->ExecSQL("INSERT INTO kv VALUES (?, '?', ?, ?) /* ? */ -- ?",
                        {TVariant("a"), TVariant(1.5), TVariant(true)}),
            1);
  EXPECT_EQ(Db->ExecSQL("INSERT INTO kv VALUES ($1, $2, $3, $4)",
                        {TVariant("b"), TVariant("it's ?"), Null, TVariant(false)}),
            1);
  auto rows = Db->Query("SELECT k, v, n, f, \"k\" = ? FROM kv ORDER BY k", {TVariant("b")});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1].AsString(), "?");
  EXPECT_EQ(rows[0][2].VarType(), TVarType::Float);
  EXPECT_EQ(rows[0][2].AsFloat(), 1.5);
  EXPECT_EQ(rows[0][3].AsInteger(), 1);
  EXPECT_EQ(rows[1][1].AsString(), "it's ?");
  EXPECT_TRUE(rows[1][2].IsNull());
  EXPECT_EQ(rows[1][4].AsInteger(), 1);
  EXPECT_EQ(Db->ExecSQL("UPDATE kv SET v = ? WHERE k = ?", {TVariant("x"), TVariant("zz")}), 0);
}

TEST_F(PgTable, RolledBackWritesAreReReadAndUncommittedOnesWaitForTheCommit) {
  Db->ExecSQL("CREATE TABLE t (id int PRIMARY KEY, name text); INSERT INTO t VALUES (1, 'a')");
  TPgTable* t = Table("t");
  t->Open();
  // The dataset's own write inside a transaction that is rolled back: the row it shows is
  // gone, so the next First reads again.
  Db->StartTransaction();
  t->Append();
  t->FieldByName("id")->SetAsInteger(2);
  t->FieldByName("name")->SetAsString("b");
  t->Post();
  EXPECT_EQ(t->RecordCount(), 2);
  Db->Rollback();
  t->First();
  EXPECT_EQ(t->RecordCount(), 1);

  // Another connection's uncommitted write is not there yet; after its commit it is.
  TPgConnection* other = Connect(Uri);
  other->StartTransaction();
  other->ExecSQL("INSERT INTO t VALUES (3, 'c')");
  t->First();
  EXPECT_EQ(t->RecordCount(), 1);
  other->Commit();
  t->First();
  EXPECT_EQ(t->RecordCount(), 2);

  // Transaction() commits its body's writes, and rolls back when the body raises.
  EXPECT_THROW(Db->Transaction([&] {
    Db->ExecSQL("INSERT INTO t VALUES (4, 'd')");
    throw EDatabaseError("stop");
  }),
               EDatabaseError);
  EXPECT_FALSE(Db->InTransaction());
  Db->Transaction([&] { Db->ExecSQL("INSERT INTO t VALUES (5, 'e')"); });
  t->First();
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_THROW(Db->Commit(), EDatabaseError);
  EXPECT_THROW(Db->Rollback(), EDatabaseError);
}

// A write that waits for another server process's transaction on the same table: once it
// goes through, the dataset holds its own write but not the other's row, so First re-reads.
TEST_F(PgTable, OwnWriteAfterAConcurrentCommitStillReReads) {
  Db->ExecSQL("CREATE TABLE t (id int PRIMARY KEY, name text); INSERT INTO t VALUES (1, 'a')");
  TPgTable* t = Table("t");
  t->Open();
  TPgConnection* other = Connect(Uri);
  other->StartTransaction();
  other->ExecSQL("INSERT INTO t VALUES (2, 'b')");
  std::thread committer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    other->Commit();
  });
  t->Edit();
  t->FieldByName("name")->SetAsString("a2");
  t->Post();  // in whichever order the two commits land
  committer.join();
  EXPECT_EQ(t->RecordCount(), 1);
  t->First();
  EXPECT_EQ(t->RecordCount(), 2);
  EXPECT_EQ(Text("SELECT string_agg(name, ',' ORDER BY id) FROM t"), "a2,b");
}

TEST_F(PgTable, ChangeTrackingIsInstalledOncePerTable) {
  Db->ExecSQL("CREATE TABLE a (id int PRIMARY KEY); CREATE TABLE b (id int PRIMARY KEY)");
  TPgConnection* other = Connect(Uri);
  for (TPgConnection* c : {Db, other, Db})
    for (const char* name : {"a", "b"}) {
      TPgTable* t = Table(name, c);
      t->Open();
      t->Close();
    }
  EXPECT_EQ(Text("SELECT count(*) FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid "
                 "WHERE g.tgname = 'zam_change_counter' AND c.relnamespace = "
                 "current_schema()::regnamespace"),
            "2");
  EXPECT_EQ(Text("SELECT string_agg(table_name || '=' || version, ',' ORDER BY table_name) "
                 "FROM zam_change_counter"),
            "a=0,b=0");
  // Each statement that writes a table moves its counter once, and only its counter.
  Db->ExecSQL("INSERT INTO a VALUES (1), (2)");
  Db->ExecSQL("DELETE FROM a");
  Db->ExecSQL("TRUNCATE b");
  EXPECT_EQ(Text("SELECT string_agg(table_name || '=' || version, ',' ORDER BY table_name) "
                 "FROM zam_change_counter"),
            "a=2,b=1");
  const TPgChangeStamp before = Db->ChangeStamp(Schema, "a");
  other->ExecSQL("INSERT INTO a VALUES (3)");
  EXPECT_EQ(Db->ChangeStamp(Schema, "a").Version, before.Version + 1);
}

// A form file names the connection by its URI and password file; the password itself is in
// no property, so it is never written back out.
TEST_F(PgTable, AFormFileWiresAndOpensItsTables) {
  Db->ExecSQL("CREATE TABLE users (name text); INSERT INTO users VALUES ('alice')");
  TClassRegistry classes;
  classes.Register(TPgConnection::StaticClassInfo());
  classes.Register(TPgTable::StaticClassInfo());
  const nlohmann::json form = {
      {"class", "TComponent"},
      {"name", "Module"},
      {"components",
       {{{"class", "TPgTable"},
         {"name", "tbUsers"},
         {"properties", {{"Connection", "db"}, {"TableName", "users"}, {"Active", true}}}},
        {{"class", "TPgConnection"},
         {"name", "db"},
         {"properties",
          {{"ConnectionString", Uri},
           {"PasswordFile", Cluster->PasswordFile},
           {"Connected", true}}}}}}};
  TComponent root(nullptr);
  ReadComponent(form, root, classes);
  auto* table = dynamic_cast<TPgTable*>(root.FindComponent("tbUsers"));
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(table->FieldByName("name")->AsString(), "alice");
  const nlohmann::json written = WriteComponent(root);
  EXPECT_EQ(written["components"][1]["properties"]["ConnectionString"], Uri);
  EXPECT_EQ(written["components"][1]["properties"]["PasswordFile"], Cluster->PasswordFile);
  EXPECT_EQ(written.dump().find(Password()), std::string::npos);
  root.DestroyComponents();
}

}  // namespace

// The server drops the connection (a restart, a failover, an idle timeout): the statement
// that finds out is told the database cannot be reached, in words that say nothing of where
// it is, and the next one outside a transaction works on a new connection. Inside a
// transaction nothing of it may be committed on the new connection.
TEST_F(PgTable, ALostConnectionIsReportedPlainlyAndMadeAgainOutsideATransaction) {
  Db->ExecSQL("CREATE TABLE t (id integer PRIMARY KEY)");
  const auto dropDb = [&] {
    const int64_t pid = Db->Query("SELECT pg_backend_pid()").at(0).at(0).AsInteger();
    Admin->ExecSQL("SELECT pg_terminate_backend(?)", {TVariant(pid)});
  };
  const auto unavailableMessage = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EDatabaseUnavailable& e) {
      return e.Message();
    } catch (const std::exception& e) {
      return std::string("other error: ") + e.what();
    }
    return std::string("no error");
  };
  const std::string plain = "The database cannot be reached at the moment. Try again shortly.";

  dropDb();
  EXPECT_EQ(unavailableMessage([&] { Db->ExecSQL("INSERT INTO t VALUES (1)"); }), plain);
  Db->ExecSQL("INSERT INTO t VALUES (2)");  // connected again
  EXPECT_EQ(Text("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), "2");

  Db->StartTransaction();
  Db->ExecSQL("INSERT INTO t VALUES (3)");
  dropDb();
  EXPECT_EQ(unavailableMessage([&] { Db->ExecSQL("INSERT INTO t VALUES (4)"); }), plain);
  EXPECT_TRUE(Db->InTransaction());
  EXPECT_EQ(unavailableMessage([&] { Db->ExecSQL("INSERT INTO t VALUES (5)"); }), plain);
  Db->Rollback();
  EXPECT_FALSE(Db->InTransaction());
  EXPECT_EQ(Text("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), "2");
}
