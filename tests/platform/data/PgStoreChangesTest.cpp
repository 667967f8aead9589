// What other connections commit reaches a PostgreSQL table store row by row: the rows they
// inserted, changed or deleted, and nothing else, so the rows nobody touched keep their
// numbers (a re-read of the whole table would number every row afresh).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/data/PgConnection.h"
#include "platform/data/RowSet.h"
#include "platform/data/StoreTable.h"
#include "platform/data/TableStore.h"
#include "tests/support/PgCluster.h"
#include "tests/support/UniqueName.h"

namespace {

class PgStoreChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    Cluster = testsupport::SharedPgCluster(&why);
    if (!Cluster) GTEST_SKIP() << why;
    Schema = testsupport::UniqueName("pgsc_");
    Other = Connect(Cluster->Uri);
    Other->ExecSQL("CREATE SCHEMA " + Schema + "; SET search_path = " + Schema);
    Other->ExecSQL(
        "CREATE TABLE t (k text PRIMARY KEY, v int); "
        "CREATE TABLE g (u text, p text, PRIMARY KEY (u, p)); "
        "INSERT INTO t VALUES ('a', 1), ('b', 2), ('c', 3); "
        "INSERT INTO g VALUES ('ann', 'read'), ('ann', 'write'), ('bob', 'read')");
    auto c = std::make_unique<TPgConnection>(nullptr);
    c->SetConnectionString(Cluster->Uri + "?options=-csearch_path%3D" + Schema);
    c->SetPasswordFile(Cluster->PasswordFile);
    Store = std::make_unique<TTableStore>(std::move(c));
  }
  void TearDown() override {
    if (!Other) return;
    Views.DestroyComponents();
    Store.reset();
    Other->ExecSQL("SET lock_timeout = '2s'; DROP SCHEMA IF EXISTS " + Schema + " CASCADE");
    Root.DestroyComponents();
  }
  TPgConnection* Connect(const std::string& uri) {
    auto* c = new TPgConnection(&Root);
    c->SetConnectionString(uri);
    c->SetPasswordFile(Cluster->PasswordFile);
    c->Open();
    return c;
  }
  // "key=value@seq" per row, in the store's order.
  std::string Picture(const std::string& table) {
    std::shared_ptr<const TRowSet> rows = Store->Rows(table);
    std::string out;
    for (int i = 0; i < rows->Count(); ++i) {
      const TDbRow& r = (*rows)[i];
      if (!out.empty()) out += ' ';
      out.append(r.Values[0].AsString()).append("=").append(r.Values[1].AsString());
      out.append("@").append(std::to_string(rows->SeqAt(i)));
    }
    return out;
  }
  TStoreTable* View(const std::string& table) {
    auto* t = new TStoreTable(&Views);
    t->SetStore(Store.get());
    t->SetTableName(table);
    t->Open();
    return t;
  }

  const testsupport::TPgClusterInfo* Cluster = nullptr;
  std::string Schema;
  TComponent Root{nullptr};
  TComponent Views{nullptr};
  TPgConnection* Other = nullptr;
  std::unique_ptr<TTableStore> Store;
};

TEST_F(PgStoreChanges, InsertsUpdatesAndDeletesArriveRowByRow) {
  ASSERT_EQ(Picture("t"), "a=1@1 b=2@2 c=3@3");
  Other->ExecSQL(
      "INSERT INTO t VALUES ('d', 4); UPDATE t SET v = 20 WHERE k = 'b'; "
      "DELETE FROM t WHERE k = 'a'");
  EXPECT_TRUE(Store->Sync());
  // b changed in place, d came at the end, a went; c was not read again.
  EXPECT_EQ(Picture("t"), "b=20@2 c=3@3 d=4@4");
  // The key index follows: a view finds the new row and no longer the gone one.
  TStoreTable* view = View("t");
  EXPECT_TRUE(view->Locate("k", TVariant("d")));
  EXPECT_FALSE(view->Locate("k", TVariant("a")));
  EXPECT_FALSE(Store->Sync());  // nothing more
}

TEST_F(PgStoreChanges, CompositeKeysAndKeyChanges) {
  ASSERT_EQ(Picture("g"), "ann=read@1 ann=write@2 bob=read@3");
  Other->ExecSQL(
      "UPDATE g SET u = 'cy' WHERE u = 'bob'; DELETE FROM g WHERE p = 'write'; "
      "INSERT INTO g VALUES ('ann', 'admin')");
  Store->Sync();
  EXPECT_EQ(Picture("g"), "ann=read@1 cy=read@4 ann=admin@5");
  TStoreTable* view = View("g");
  EXPECT_TRUE(view->Locate("u;p", VarArrayOf({"cy", "read"})));
  EXPECT_FALSE(view->Locate("u;p", VarArrayOf({"bob", "read"})));
}

TEST_F(PgStoreChanges, OwnWritesAmongOthersStayAsTheyAre) {
  ASSERT_EQ(Picture("t"), "a=1@1 b=2@2 c=3@3");
  TStoreTable* view = View("t");
  Other->ExecSQL("INSERT INTO t VALUES ('x', 9)");
  view->Append();  // catches up with x first, then writes its own row after it
  view->FieldByName("k")->SetAsString("e");
  view->FieldByName("v")->SetAsInteger(5);
  view->Post();
  Other->ExecSQL("UPDATE t SET v = 30 WHERE k = 'c'");
  Store->Sync();
  EXPECT_EQ(Picture("t"), "a=1@1 b=2@2 c=30@3 x=9@4 e=5@5");
}

// A report run on the store's connection (the audit trail's history) also takes in what
// others committed, and row by row as Sync does: a busy server beside this one must not make
// every report read the whole tables again.
TEST_F(PgStoreChanges, AReportTakesOthersRowsInRowByRow) {
  ASSERT_EQ(Picture("t"), "a=1@1 b=2@2 c=3@3");
  Other->ExecSQL("INSERT INTO t VALUES ('d', 4); UPDATE t SET v = 20 WHERE k = 'b'");
  int64_t counted = 0;
  Store->WithConnection([&](TDbConnection& c) {
    counted = c.Query("SELECT COUNT(*) FROM t").at(0).at(0).AsInteger();
  });
  EXPECT_EQ(counted, 4);
  EXPECT_EQ(Picture("t"), "a=1@1 b=20@2 c=3@3 d=4@4");
  // The report's own writes come in the same way.
  Store->WithConnection([](TDbConnection& c) { c.ExecSQL("DELETE FROM t WHERE k = 'a'"); });
  EXPECT_EQ(Picture("t"), "b=20@2 c=3@3 d=4@4");
}

// A table the store only adds to gets no change counter nor log: its writers on every server
// would otherwise queue for the counter's one row. Its writes still commit, alone or with a
// transaction.
TEST_F(PgStoreChanges, AnAppendOnlyTableIsNotTracked) {
  Other->ExecSQL(
      "CREATE TABLE trail (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
      "what text)");
  Store->SetAppendOnly("trail");
  TStoreTable* view = View("trail");
  view->Append();
  view->FieldByName("what")->SetAsString("alone");
  view->Post();
  EXPECT_THROW(Store->Transaction([&] {
    view->Append();
    view->FieldByName("what")->SetAsString("rolled back");
    view->Post();
    throw EDatabaseError("changed my mind");
  }),
               EDatabaseError);
  Store->Transaction([&] {
    view->Append();
    view->FieldByName("what")->SetAsString("committed");
    view->Post();
  });
  const auto rows = Other->Query("SELECT what FROM trail ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].AsString(), "alone");
  EXPECT_EQ(rows[1][0].AsString(), "committed");
  EXPECT_EQ(Other
                ->Query("SELECT COUNT(*) FROM pg_trigger WHERE tgrelid = 'trail'::regclass "
                        "AND NOT tgisinternal")
                .at(0)
                .at(0)
                .AsInteger(),
            0);
}

TEST_F(PgStoreChanges, WhatTheLogCannotListIsReadAgainWhole) {
  ASSERT_EQ(Picture("t"), "a=1@1 b=2@2 c=3@3");
  Other->ExecSQL("TRUNCATE t; INSERT INTO t VALUES ('z', 26)");
  Store->Sync();
  EXPECT_EQ(Picture("t"), "z=26@4");
  // More changes than are worth listing one by one.
  Other->ExecSQL("INSERT INTO t SELECT 'n' || i, i FROM generate_series(1, 2500) AS i");
  Store->Sync();
  std::shared_ptr<const TRowSet> rows = Store->Rows("t");
  ASSERT_EQ(rows->Count(), 2501);
  EXPECT_EQ((*rows)[0].Values[0].AsString(), "n1");  // the table's key order, from the re-read
  EXPECT_GT(rows->SeqAt(0), 4u);
}

}  // namespace
