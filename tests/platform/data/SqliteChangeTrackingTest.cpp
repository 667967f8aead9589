// A connection's own writes make only the datasets of the table written re-read it: the
// security forms write one table per command and walk all of them afterwards.
#include <gtest/gtest.h>

#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"

namespace {

class ChangeTracking : public ::testing::Test {
 protected:
  ChangeTracking() : Root(nullptr) {
    Db = new TSqliteConnection(&Root);
    Db->SetDatabaseName(":memory:");
    Db->Open();
    Db->ExecSQL("CREATE TABLE a (id INTEGER PRIMARY KEY, v TEXT)");
    Db->ExecSQL("CREATE TABLE b (id INTEGER PRIMARY KEY, v TEXT)");
    Db->ExecSQL("INSERT INTO a (v) VALUES ('a1'), ('a2')");
    Db->ExecSQL("INSERT INTO b (v) VALUES ('b1')");
    A = Table("a");
    B = Table("b");
    A->Open();
    B->Open();
    auto* source = new TDataSource(&Root);
    source->SetDataSet(A);
    source->SetOnDataChange([this](TObject*, TField* field) {
      if (!field) ++AChanges;
    });
  }
  TSqliteTable* Table(const std::string& name) {
    auto* t = new TSqliteTable(&Root);
    t->SetConnection(Db);
    t->SetTableName(name);
    return t;
  }
  int EventsOfFirst() {
    const int before = AChanges;
    A->First();
    return AChanges - before;
  }
  // Moves A to its first record and tells whether that re-read the table: a re-read tells
  // the data source once more than the move alone does.
  bool FirstReReads() {
    const int events = EventsOfFirst();
    return events > EventsOfFirst();
  }
  TComponent Root;
  TSqliteConnection* Db;
  TSqliteTable* A;
  TSqliteTable* B;
  int AChanges = 0;
};

TEST_F(ChangeTracking, WritesToAnotherTableLeaveTheRowsAsRead) {
  B->Append();
  B->FieldByName("v")->SetAsString("b2");
  B->Post();
  Db->ExecSQL("UPDATE b SET v = 'x' WHERE id = 1");
  EXPECT_FALSE(FirstReReads());
}

TEST_F(ChangeTracking, WritesToTheTableItselfAreSeen) {
  struct Case {
    const char* sql;
    int rows;
  };
  const Case cases[] = {
      {"INSERT INTO a (v) VALUES ('a3')", 3},
      {"UPDATE A SET v = 'y' WHERE id = 1", 3},  // the table's name in another case
      {"DELETE FROM a WHERE id = 3", 2},
      {"DELETE FROM a", 0},  // SQLite truncates without telling the update hook
      {"CREATE TABLE c (id INTEGER PRIMARY KEY); INSERT INTO a (v) VALUES ('z')", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Db->ExecSQL(c.sql);
    EXPECT_TRUE(FirstReReads());
    EXPECT_EQ(A->RecordCount(), c.rows);
  }
}

TEST_F(ChangeTracking, AnotherDatasetOfTheSameTableIsSeen) {
  TSqliteTable* other = Table("a");
  other->Open();
  other->Append();
  other->FieldByName("v")->SetAsString("a3");
  other->Post();
  EXPECT_TRUE(FirstReReads());
  EXPECT_EQ(A->RecordCount(), 3);
}

}  // namespace
