// Two sessions on one database: writes check that the row still holds what this dataset
// read, and a move to the first record re-reads a table that changed under it.
#include "DataHarness.h"

using namespace testdata;

namespace {

class Concurrency : public DataSetCase {
 protected:
  void SetUp() override {
    DataSetCase::SetUp();
    MakeUsers(*H);
  }
};

// Cases that need a second connection to the same database (not a private in-memory one).
class TwoSessions : public Concurrency {};

const char* const kChanged = "Record changed by another user";

TEST_P(TwoSessions, SecondWriterOfARowIsRefusedAndTheFirstWriterKept) {
  TDataSet* a = Open("users");
  TDataSet* b = H->OtherTable("users");
  b->Open();
  ASSERT_TRUE(a->Locate("username", "bob"));
  ASSERT_TRUE(b->Locate("username", "bob"));
  a->Edit();
  b->Edit();
  a->FieldByName("fullname")->SetAsString("by A");
  a->Post();
  b->FieldByName("fullname")->SetAsString("by B");
  EXPECT_EQ(DatabaseErrorOf([&] { b->Post(); }), kChanged);
  EXPECT_EQ(b->State(), dsEdit);  // B may cancel and look again
  EXPECT_EQ(H->Scalar("SELECT fullname FROM users WHERE id = 2").AsString(), "by A");

  b->Cancel();
  b->Edit();  // re-reads: B starts again from A's value, still on bob
  EXPECT_EQ(Row(b, {"fullname", "username"}), "by A,bob");
  b->FieldByName("fullname")->SetAsString("by B");
  b->Post();
  EXPECT_EQ(H->Scalar("SELECT fullname FROM users WHERE id = 2").AsString(), "by B");

  // Rows other than the one changed stay writable without a re-read.
  ASSERT_TRUE(a->Locate("username", "carol"));
  a->Edit();
  a->FieldByName("logins")->SetAsInteger(8);
  a->Post();
  EXPECT_EQ(H->Scalar("SELECT logins FROM users WHERE id = 3").AsInteger(), 8);
}

TEST_P(TwoSessions, DeleteOfAChangedOrVanishedRowIsRefused) {
  TDataSet* a = Open("users");
  ASSERT_TRUE(a->Locate("username", "bob"));
  H->ExecOther("UPDATE users SET logins = 5 WHERE id = 2");
  EXPECT_EQ(DatabaseErrorOf([&] { a->Delete(); }), kChanged);
  EXPECT_EQ(H->Scalar("SELECT count(*) FROM users WHERE id = 2").AsInteger(), 1);
  EXPECT_EQ(a->RecordCount(), 3);

  ASSERT_TRUE(a->Locate("username", "carol"));
  H->ExecOther("DELETE FROM users WHERE id = 3");
  a->Edit();
  a->FieldByName("fullname")->SetAsString("gone");
  EXPECT_EQ(DatabaseErrorOf([&] { a->Post(); }), kChanged);
  a->Cancel();
  EXPECT_EQ(DatabaseErrorOf([&] { a->Delete(); }), kChanged);
  EXPECT_EQ(H->Scalar("SELECT count(*) FROM users").AsInteger(), 2);
  // Editing again finds the row gone and edits no other in its place.
  EXPECT_EQ(DatabaseErrorOf([&] { a->Edit(); }), kChanged);
  EXPECT_EQ(a->State(), dsBrowse);
  EXPECT_EQ(a->RecordCount(), 2);
}

TEST_P(TwoSessions, FirstReReadsWhatAnotherConnectionWrote) {
  TDataSet* a = Open("users");
  H->ExecOther("INSERT INTO users (id, username) VALUES (4, 'dave')");
  H->ExecOther("UPDATE users SET fullname = 'Alice B' WHERE id = 1");
  H->ExecOther("DELETE FROM users WHERE id = 2");
  // Until it moves to its first record the dataset shows what it read...
  EXPECT_EQ(a->RecordCount(), 3);
  a->Next();
  EXPECT_EQ(Row(a, {"username"}), "bob");
  // ...and then exactly what the table holds, nothing stale.
  a->First();
  EXPECT_EQ(a->RecordCount(), 3);
  EXPECT_EQ(Column(a, "username"), "alice,carol,dave");
  a->First();
  EXPECT_EQ(Row(a, {"fullname"}), "Alice B");
}

TEST_P(Concurrency, FirstReReadsWhatAnotherDatasetOfTheSameConnectionWrote) {
  // Writes through the same connection do not move SQLite's data_version: the connection
  // counts them itself.
  TDataSet* a = Open("users");
  TDataSet* b = Open("users");
  b->Append();
  b->FieldByName("id")->SetAsInteger(4);
  b->FieldByName("username")->SetAsString("dave");
  b->Post();
  ASSERT_TRUE(b->Locate("username", "carol"));
  b->Delete();
  EXPECT_EQ(a->RecordCount(), 3);
  a->First();
  EXPECT_EQ(Column(a, "username"), "alice,bob,dave");
  // Set-up SQL on the connection counts too.
  H->Exec("UPDATE users SET username = 'bobby' WHERE id = 2");
  EXPECT_EQ(Column(a, "username"), "alice,bobby,dave");
}

TEST_P(TwoSessions, OwnWritesNeverHideAnotherSessionsWrite) {
  TDataSet* a = Open("users");
  // Another session writes before A's own write...
  H->ExecOther("INSERT INTO users (id, username) VALUES (4, 'dave')");
  ASSERT_TRUE(a->Locate("username", "carol"));
  a->Edit();
  a->FieldByName("logins")->SetAsInteger(9);
  a->Post();
  EXPECT_EQ(Column(a, "username"), "alice,bob,carol,dave");
  // ...and after it.
  ASSERT_TRUE(a->Locate("username", "alice"));
  a->Delete();
  H->ExecOther("INSERT INTO users (id, username) VALUES (5, 'erin')");
  EXPECT_EQ(Column(a, "username"), "bob,carol,dave,erin");
  EXPECT_EQ(H->Scalar("SELECT logins FROM users WHERE id = 3").AsInteger(), 9);
}

TEST_P(TwoSessions, RefreshReReadsAndKeepsTheCursorOnItsRow) {
  TDataSet* a = Open("users");
  ASSERT_TRUE(a->Locate("username", "carol"));
  H->ExecOther("DELETE FROM users WHERE id = 1");
  H->ExecOther("UPDATE users SET fullname = 'C. Cook' WHERE id = 3");
  a->Refresh();
  EXPECT_EQ(a->RecordCount(), 2);
  EXPECT_EQ(Row(a, {"username", "fullname"}), "carol,C. Cook");
}

INSTANTIATE_TEST_SUITE_P(Drivers, TwoSessions, ::testing::ValuesIn(SharedDriverHarnesses()),
                         [](const auto& info) { return info.param.Name; });
INSTANTIATE_TEST_SUITE_P(Drivers, Concurrency, ::testing::ValuesIn(DriverHarnesses()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
