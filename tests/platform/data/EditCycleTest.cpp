// The edit cycle on a real database: Append/Insert/Edit, Post, Cancel, Delete, and the
// implicit post or cancel when the cursor moves while editing.
#include "DataHarness.h"
#include "platform/rtl/SysUtils.h"

using namespace testdata;

namespace {

class EditCycle : public DataSetCase {
 protected:
  void SetUp() override {
    DataSetCase::SetUp();
    MakeUsers(*H);
    Users = Open("users");
  }
  TDataSet* Users = nullptr;
};

TEST_P(EditCycle, AppendPostStoresTheRowAndTheDatabaseDefaults) {
  Users->Append();
  EXPECT_EQ(Users->State(), dsInsert);
  Users->FieldByName("id")->SetAsInteger(10);
  Users->FieldByName("username")->SetAsString("dave");
  Users->Post();
  EXPECT_EQ(Users->State(), dsBrowse);
  EXPECT_EQ(Users->RecordCount(), 4);
  // The record shows what the database stored, defaults included.
  EXPECT_EQ(Row(Users, {"username", "fullname", "enabled", "logins"}), "dave,,True,0");
  EXPECT_TRUE(Users->FieldByName("fullname")->IsNull());
  EXPECT_EQ(H->Scalar("SELECT count(*) FROM users WHERE username = 'dave'").AsInteger(), 1);
  EXPECT_EQ(Column(Users, "username"), "alice,bob,carol,dave");
}

TEST_P(EditCycle, EditPostWritesOnlyTheRecordEdited) {
  ASSERT_TRUE(Users->Locate("username", "bob"));
  Users->Edit();
  EXPECT_EQ(Users->State(), dsEdit);
  Users->FieldByName("fullname")->SetAsString("Robert Baker");
  Users->FieldByName("enabled")->SetAsBoolean(true);
  Users->Post();
  EXPECT_EQ(Row(Users, {"username", "fullname", "enabled"}), "bob,Robert Baker,True");
  EXPECT_EQ(H->Scalar("SELECT fullname FROM users WHERE id = 2").AsString(), "Robert Baker");
  // A Boolean is stored as 1, so other programs reading the table see a plain integer.
  EXPECT_EQ(H->Scalar("SELECT enabled FROM users WHERE id = 2").AsInteger(), 1);
  EXPECT_EQ(H->Scalar("SELECT fullname FROM users WHERE id = 1").AsString(), "Alice Archer");
}

TEST_P(EditCycle, CancelDropsAnAppendedOrEditedRecord) {
  ASSERT_TRUE(Users->Locate("username", "bob"));
  Users->Append();
  Users->FieldByName("username")->SetAsString("eve");
  Users->Cancel();
  EXPECT_EQ(Users->State(), dsBrowse);
  EXPECT_EQ(Users->RecordCount(), 3);
  EXPECT_EQ(Row(Users, {"username"}), "bob");  // back where it was before Append

  Users->Edit();
  Users->FieldByName("fullname")->SetAsString("changed");
  EXPECT_EQ(Users->FieldByName("fullname")->AsString(), "changed");
  Users->Cancel();
  EXPECT_EQ(Row(Users, {"username", "fullname"}), "bob,Bob Baker");
  EXPECT_EQ(H->Scalar("SELECT count(*) FROM users").AsInteger(), 3);
  EXPECT_EQ(H->Scalar("SELECT fullname FROM users WHERE id = 2").AsString(), "Bob Baker");
}

TEST_P(EditCycle, DeleteRemovesTheRowAndMovesToTheNext) {
  ASSERT_TRUE(Users->Locate("username", "bob"));
  Users->Delete();
  EXPECT_EQ(Users->RecordCount(), 2);
  EXPECT_EQ(Row(Users, {"username"}), "carol");
  Users->Delete();  // the last record: the cursor falls back to the one before
  EXPECT_EQ(Row(Users, {"username"}), "alice");
  EXPECT_EQ(H->Scalar("SELECT count(*) FROM users").AsInteger(), 1);
  // Edit then Delete, as the security form does it: the row goes, the edit with it.
  Users->Edit();
  Users->FieldByName("fullname")->SetAsString("x");
  Users->Delete();
  EXPECT_TRUE(Users->IsEmpty());
  EXPECT_TRUE(Users->Eof());
  EXPECT_EQ(H->Scalar("SELECT count(*) FROM users").AsInteger(), 0);
  EXPECT_EQ(DatabaseErrorOf([&] { Users->Delete(); }),
            "Cannot perform this operation on an empty dataset");
}

TEST_P(EditCycle, MovingWhileEditingPostsAModifiedRecordAndCancelsAnUntouchedOne) {
  struct Case {
    const char* name;
    std::function<void(TDataSet*)> move;
  };
  const Case moves[] = {
      {"Next", [](TDataSet* d) { d->Next(); }},
      {"Prior", [](TDataSet* d) { d->Prior(); }},
      {"First", [](TDataSet* d) { d->First(); }},
      {"Last", [](TDataSet* d) { d->Last(); }},
      {"Close", [](TDataSet* d) { d->Close(); }},
      {"Locate", [](TDataSet* d) { d->Locate("username", "carol"); }},
  };
  int n = 0;
  for (const Case& c : moves) {
    SCOPED_TRACE(c.name);
    if (!Users->Active()) Users->Open();
    ASSERT_TRUE(Users->Locate("username", "bob"));
    Users->Edit();
    const std::string name = "Bob " + std::to_string(++n);
    Users->FieldByName("fullname")->SetAsString(name);
    c.move(Users);
    EXPECT_NE(Users->State(), dsEdit);
    EXPECT_EQ(H->Scalar("SELECT fullname FROM users WHERE id = 2").AsString(), name);

    if (!Users->Active()) Users->Open();
    ASSERT_TRUE(Users->Locate("username", "bob"));
    Users->Append();  // untouched: nothing is written
    c.move(Users);
    EXPECT_EQ(H->Scalar("SELECT count(*) FROM users").AsInteger(), 3);
  }
}

TEST_P(EditCycle, InsertGoesBeforeTheCurrentRecordAndEditOnEmptyInserts) {
  ASSERT_TRUE(Users->Locate("username", "bob"));
  Users->Insert();
  Users->FieldByName("id")->SetAsInteger(20);
  Users->FieldByName("username")->SetAsString("abe");
  Users->Post();
  EXPECT_EQ(Row(Users, {"username"}), "abe");
  // Shared rows keep one order for every session: the new row goes to the end.
  EXPECT_EQ(Users->RecNo(), H->SharesRows() ? 4 : 2);

  H->Exec("CREATE TABLE empty_t (id INTEGER PRIMARY KEY, name VARCHAR(10))");
  TDataSet* e = Open("empty_t");
  EXPECT_TRUE(e->IsEmpty());
  EXPECT_TRUE(e->Eof() && e->Bof());
  e->Edit();
  EXPECT_EQ(e->State(), dsInsert);
  e->FieldByName("id")->SetAsInteger(1);
  e->FieldByName("name")->SetAsString("first");
  e->Post();
  EXPECT_EQ(e->RecordCount(), 1);
}

TEST_P(EditCycle, MisuseRaisesClearErrors) {
  TField* name = Users->FieldByName("username");
  EXPECT_EQ(DatabaseErrorOf([&] { name->SetAsString("x"); }), "Dataset not in edit or insert mode");
  EXPECT_EQ(DatabaseErrorOf([&] { Users->Post(); }), "Dataset not in edit or insert mode");
  EXPECT_EQ(DatabaseErrorOf([&] { Users->FieldByName("nosuch"); }), "Field 'nosuch' not found");
  EXPECT_EQ(Users->FindField("nosuch"), nullptr);
  EXPECT_EQ(Users->FindField("USERNAME"), name);  // names ignore ASCII case
  Users->Close();
  const std::string closed = "Cannot perform this operation on a closed dataset";
  for (auto op : std::vector<std::function<void()>>{
           [&] { Users->First(); }, [&] { Users->Next(); }, [&] { Users->Append(); },
           [&] { Users->Edit(); }, [&] { Users->Post(); }, [&] { Users->Delete(); },
           [&] { Users->Locate("username", "bob"); }})
    EXPECT_EQ(DatabaseErrorOf(op), closed);
}

TEST_P(EditCycle, EventsFireAroundEachStep) {
  std::string log;
  auto rec = [&log](const char* what) {
    return [&log, what](TDataSet*) { log += what, log += ' '; };
  };
  Users->SetBeforePost(rec("BeforePost"));
  Users->SetAfterPost(rec("AfterPost"));
  Users->SetAfterInsert(rec("AfterInsert"));
  Users->SetAfterEdit(rec("AfterEdit"));
  Users->SetAfterCancel(rec("AfterCancel"));
  Users->SetBeforeDelete(rec("BeforeDelete"));
  Users->SetAfterDelete(rec("AfterDelete"));
  Users->SetAfterScroll(rec("AfterScroll"));
  Users->SetBeforeClose(rec("BeforeClose"));
  Users->SetAfterOpen(rec("AfterOpen"));

  Users->Edit();
  Users->Cancel();
  Users->Append();
  Users->FieldByName("id")->SetAsInteger(9);
  Users->FieldByName("username")->SetAsString("zed");
  Users->Post();
  Users->Delete();
  Users->Next();
  Users->Close();
  Users->Open();
  EXPECT_EQ(log,
            "AfterEdit AfterCancel AfterInsert BeforePost AfterPost BeforeDelete AfterDelete "
            "AfterScroll BeforeClose AfterOpen AfterScroll ");

  // A BeforePost handler that raises stops the post; the record stays in insert mode.
  Users->SetBeforePost([](TDataSet*) { throw EDatabaseError("vetoed"); });
  Users->Append();
  Users->FieldByName("id")->SetAsInteger(11);
  Users->FieldByName("username")->SetAsString("vic");
  EXPECT_EQ(DatabaseErrorOf([&] { Users->Post(); }), "vetoed");
  EXPECT_EQ(Users->State(), dsInsert);
  EXPECT_EQ(H->Scalar("SELECT count(*) FROM users WHERE id = 11").AsInteger(), 0);
}

TEST_P(EditCycle, ScanWithFirstNextEofVisitsEveryRecordOnce) {
  std::string seen;
  int count = 0;
  for (Users->First(); !Users->Eof(); Users->Next()) {
    seen += Users->FieldByName("username")->AsString() + ";";
    ++count;
  }
  EXPECT_EQ(seen, "alice;bob;carol;");
  EXPECT_EQ(count, Users->RecordCount());
  EXPECT_EQ(Row(Users, {"username"}), "carol");  // Eof keeps the last record current
  Users->Prior();
  EXPECT_EQ(Users->RecNo(), 2);
  EXPECT_EQ(Users->MoveBy(5), 1);
  EXPECT_TRUE(Users->Eof());
  Users->SetRecNo(1);
  EXPECT_EQ(Row(Users, {"username"}), "alice");
  Users->Prior();
  EXPECT_TRUE(Users->Bof());
}

INSTANTIATE_TEST_SUITE_P(Drivers, EditCycle, ::testing::ValuesIn(DriverHarnesses()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
