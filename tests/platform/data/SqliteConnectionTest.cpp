// TSqliteConnection: file databases in WAL mode with a busy timeout, statements with
// parameters, transactions, and the lifetime of the tables that use a connection.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/rtl/SysUtils.h"

namespace {

class SqliteConnection : public ::testing::Test {
 protected:
  SqliteConnection() : Root(nullptr) {
    Path = (std::filesystem::temp_directory_path() /
            ("zam_conn_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db"))
               .string();
    Clean();
  }
  ~SqliteConnection() override {
    Root.DestroyComponents();
    Clean();
  }
  void Clean() {
    std::error_code ec;
    for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(Path + s, ec);
  }
  TSqliteConnection* Connect(const std::string& path) {
    auto* c = new TSqliteConnection(&Root);
    c->SetDatabaseName(path);
    c->Open();
    return c;
  }
  TComponent Root;
  std::string Path;
};

TEST_F(SqliteConnection, FileDatabasesUseWalAndABusyTimeout) {
  TSqliteConnection* c = Connect(Path);
  EXPECT_EQ(c->Query("PRAGMA journal_mode")[0][0].AsString(), "wal");
  EXPECT_EQ(c->Query("PRAGMA busy_timeout")[0][0].AsInteger(), 5000);
  EXPECT_EQ(c->Query("PRAGMA foreign_keys")[0][0].AsInteger(), 1);
  EXPECT_THROW(c->SetDatabaseName("other.db"), EDatabaseError);
  c->Close();
  EXPECT_FALSE(c->Connected());
  c->SetDatabaseName(":memory:");
  c->Open();
  EXPECT_EQ(c->Query("PRAGMA journal_mode")[0][0].AsString(), "memory");
}

TEST_F(SqliteConnection, StatementsTakeParametersAndReportErrors) {
  TSqliteConnection* c = Connect(":memory:");
  c->ExecSQL("CREATE TABLE t (a TEXT, b INTEGER); CREATE TABLE u (x INTEGER)");
  EXPECT_EQ(c->ExecSQL("INSERT INTO t VALUES (?, ?)", {"it's", 2}), 1);
  EXPECT_EQ(c->ExecSQL("INSERT INTO t VALUES (?, ?)", {Null, 3}), 1);
  EXPECT_EQ(c->Query("SELECT a FROM t WHERE b = ?", {2})[0][0], TVariant("it's"));
  EXPECT_TRUE(c->Query("SELECT a FROM t WHERE b = ?", {3})[0][0].IsNull());
  EXPECT_THROW(c->ExecSQL("INSERT INTO t VALUES (?, ?)", {1}), EDatabaseError);
  try {
    c->ExecSQL("SELEKT 1");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("syntax error"), std::string::npos) << e.Message();
  }
  auto* bad = new TSqliteConnection(&Root);
  bad->SetDatabaseName("/nonexistent/dir/x.db");
  EXPECT_THROW(bad->Open(), EDatabaseError);
  EXPECT_FALSE(bad->Connected());
}

TEST_F(SqliteConnection, TransactionsCommitOrRollBackTheTablesWrites) {
  TSqliteConnection* c = Connect(Path);
  c->ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE)");
  auto* t = new TSqliteTable(&Root);
  t->SetConnection(c);
  t->SetTableName("t");
  t->Open();
  auto add = [&](int id, const char* name) {
    t->Append();
    t->FieldByName("id")->SetAsInteger(id);
    t->FieldByName("name")->SetAsString(name);
    t->Post();
  };
  c->Transaction([&] {
    add(1, "a");
    add(2, "b");
  });
  EXPECT_EQ(c->Query("SELECT count(*) FROM t")[0][0], TVariant(2));
  EXPECT_THROW(c->Transaction([&] {
    add(3, "c");
    add(4, "a");  // refused: the whole transaction goes
  }),
               EDatabaseError);
  EXPECT_FALSE(c->InTransaction());
  t->Cancel();
  EXPECT_EQ(c->Query("SELECT count(*) FROM t")[0][0], TVariant(2));
  t->First();  // the rolled-back row is not shown any more
  EXPECT_EQ(t->RecordCount(), 2);
  EXPECT_THROW(c->Commit(), EDatabaseError);
}

TEST_F(SqliteConnection, ABusyDatabaseWaitsThenRefusesWithAClearError) {
  TSqliteConnection* a = Connect(Path);
  TSqliteConnection* b = Connect(Path);
  a->ExecSQL("CREATE TABLE t (x INTEGER)");
  b->SetBusyTimeout(50);
  a->StartTransaction();
  a->ExecSQL("INSERT INTO t VALUES (1)");
  try {
    b->ExecSQL("INSERT INTO t VALUES (2)");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("locked"), std::string::npos) << e.Message();
  }
  // Readers go on meanwhile (WAL) and see the last committed state.
  EXPECT_EQ(b->Query("SELECT count(*) FROM t")[0][0], TVariant(0));
  a->Commit();
  b->ExecSQL("INSERT INTO t VALUES (2)");
  EXPECT_EQ(a->Query("SELECT count(*) FROM t")[0][0], TVariant(2));
}

TEST_F(SqliteConnection, TablesCloseWithTheirConnectionAndForgetADeletedOne) {
  TSqliteConnection* c = Connect(":memory:");
  c->ExecSQL("CREATE TABLE t (x INTEGER)");
  auto* t = new TSqliteTable(&Root);
  t->SetConnection(c);
  t->SetTableName("t");
  t->Open();
  c->Close();
  EXPECT_FALSE(t->Active());
  // Opening reconnects on demand, here to a fresh in-memory database without the table.
  EXPECT_THROW(t->Open(), EDatabaseError);
  EXPECT_TRUE(c->Connected());
  c->ExecSQL("CREATE TABLE t (x INTEGER)");
  t->Open();
  t->Append();
  t->FieldByName("x")->SetAsInteger(1);
  delete c;  // a pending insert is dropped, nothing dangles
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(t->Connection(), nullptr);
  EXPECT_THROW(t->Open(), EDatabaseError);
}

TEST_F(SqliteConnection, StatementsBuiltPerCallAreAllAnsweredAndReleased) {
  TSqliteConnection* c = Connect(":memory:");
  c->ExecSQL("CREATE TABLE t (x INTEGER)");
  int64_t sum = 0;
  for (int i = 0; i < 1500; ++i)
    sum += c->Query("SELECT " + std::to_string(i) + " + count(*) FROM t")[0][0].AsInteger();
  EXPECT_EQ(sum, 1499 * 1500 / 2);
  c->Close();  // every statement finalized, or the leak check of the sanitizer build objects
  EXPECT_FALSE(c->Connected());
}

TEST_F(SqliteConnection, UnknownTableIsNamed) {
  TSqliteConnection* c = Connect(":memory:");
  auto* t = new TSqliteTable(&Root);
  t->SetConnection(c);
  t->SetTableName("nosuch");
  try {
    t->Open();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Table 'nosuch' does not exist");
  }
}

}  // namespace
