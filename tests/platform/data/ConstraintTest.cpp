// A write the database refuses raises its reason in plain words naming the field (the
// database's own text kept as the detail) and leaves the record in its mode with the entered
// values, so the user can correct it and post again, or cancel.
#include "DataHarness.h"

using namespace testdata;

namespace {

class Constraints : public DataSetCase {
 protected:
  void SetUp() override {
    DataSetCase::SetUp();
    MakeUsers(*H);
    Users = Open("users");
  }
  TDataSet* Users = nullptr;
};

TEST_P(Constraints, RefusedInsertKeepsTheRecordForCorrection) {
  struct Case {
    const char* what;
    int64_t id;
    const char* username;  // nullptr: left unset
    int64_t logins;
    const char* message;  // the whole message, the same on every driver
    const char* detail;   // found in the database's own description
  };
  const Case cases[] = {
      {"duplicate name", 10, "alice", 0, "A record with this username already exists.",
       "UNIQUE constraint failed: users.username"},
      {"missing name", 11, nullptr, 0, "Enter a value for username.",
       "NOT NULL constraint failed: users.username"},
      {"check", 12, "dave", -1, "A value of this record is not allowed.",
       "CHECK constraint failed"},
      {"duplicate key", 1, "erin", 0, "A record with this id already exists.",
       "UNIQUE constraint failed: users.id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Users->Append();
    Users->FieldByName("id")->SetAsInteger(c.id);
    if (c.username) Users->FieldByName("username")->SetAsString(c.username);
    Users->FieldByName("logins")->SetAsInteger(c.logins);
    try {
      Users->Post();
      ADD_FAILURE() << "posted";
    } catch (const EDatabaseConstraint& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_NE(e.Detail.find(c.detail), std::string::npos) << e.Detail;
    }
    EXPECT_EQ(Users->State(), dsInsert);
    EXPECT_EQ(Users->FieldByName("id")->AsInteger(), c.id);
    EXPECT_EQ(Users->FieldByName("username")->AsString(), c.username ? c.username : "");
    EXPECT_EQ(Users->RecordCount(), 3);
    EXPECT_EQ(H->Scalar("SELECT count(*) FROM users").AsInteger(), 3);
    Users->Cancel();
  }

  // Corrected, the same record posts.
  Users->Append();
  Users->FieldByName("id")->SetAsInteger(10);
  Users->FieldByName("username")->SetAsString("alice");
  EXPECT_NE(DatabaseErrorOf([&] { Users->Post(); }), "");
  Users->FieldByName("username")->SetAsString("alice2");
  Users->Post();
  EXPECT_EQ(Users->State(), dsBrowse);
  EXPECT_EQ(H->Scalar("SELECT count(*) FROM users").AsInteger(), 4);
}

TEST_P(Constraints, RefusedEditKeepsTheEditAndTheStoredRowIntact) {
  ASSERT_TRUE(Users->Locate("username", "bob"));
  Users->Edit();
  Users->FieldByName("username")->SetAsString("carol");
  Users->FieldByName("fullname")->SetAsString("Not Carol");
  EXPECT_EQ(DatabaseErrorOf([&] { Users->Post(); }), "A record with this username already exists.");
  EXPECT_EQ(Users->State(), dsEdit);
  EXPECT_EQ(Row(Users, {"username", "fullname"}), "carol,Not Carol");
  EXPECT_EQ(H->Scalar("SELECT fullname FROM users WHERE id = 2").AsString(), "Bob Baker");
  // Moving away tries the post again and fails the same way: the edit is not lost silently.
  EXPECT_NE(DatabaseErrorOf([&] { Users->Next(); }), "");
  EXPECT_EQ(Users->State(), dsEdit);
  Users->Cancel();
  EXPECT_EQ(Row(Users, {"username", "fullname"}), "bob,Bob Baker");
}

INSTANTIATE_TEST_SUITE_P(Drivers, Constraints, ::testing::ValuesIn(DriverHarnesses()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
