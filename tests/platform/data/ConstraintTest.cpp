// A write the database refuses raises the database's own reason and leaves the record in its
// mode with the entered values, so the user can correct it and post again, or cancel.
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
    const char* reason;  // part of the message
  };
  const Case cases[] = {
      {"duplicate name", 10, "alice", 0, "UNIQUE constraint failed: users.username"},
      {"missing name", 11, nullptr, 0, "NOT NULL constraint failed: users.username"},
      {"check", 12, "dave", -1, "CHECK constraint failed"},
      {"duplicate key", 1, "erin", 0, "UNIQUE constraint failed: users.id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Users->Append();
    Users->FieldByName("id")->SetAsInteger(c.id);
    if (c.username) Users->FieldByName("username")->SetAsString(c.username);
    Users->FieldByName("logins")->SetAsInteger(c.logins);
    const std::string message = DatabaseErrorOf([&] { Users->Post(); });
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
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
  const std::string message = DatabaseErrorOf([&] { Users->Post(); });
  EXPECT_NE(message.find("UNIQUE constraint failed: users.username"), std::string::npos);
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
