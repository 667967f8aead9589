// A refused write speaks of the dataset's fields as the page calls them, lets the table's
// owner put it in words of its own, and keeps the database's description for the log only.
// The same on every driver and on the table store.
#include <functional>
#include <string>
#include <vector>

#include "DataHarness.h"
#include "platform/data/RefusedWrite.h"

using namespace testdata;

namespace {

class RefusedWrites : public DataSetCase {
 protected:
  void SetUp() override {
    DataSetCase::SetUp();
    MakeUsers(*H);
    H->Exec(
        "CREATE TABLE logins (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL "
        "REFERENCES users (id), at_day VARCHAR(20))");
    H->Exec("INSERT INTO logins (id, user_id, at_day) VALUES (1, 2, 'monday')");
    Users = H->Table("users");
    Users->SetDisplayLabel("USERNAME", "User Name");  // before Open, any case
    Users->Open();
  }

  // The refusal of f, or a failure when f posted.
  EDatabaseConstraint RefusalOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const EDatabaseConstraint& e) {
      return e;
    }
    ADD_FAILURE() << "not refused";
    return EDatabaseConstraint("", TConstraintKind::Check, "", {}, "");
  }
  void AppendUser(int64_t id, const char* name) {
    Users->Append();
    Users->FieldByName("id")->SetAsInteger(id);
    if (name) Users->FieldByName("username")->SetAsString(name);
  }
  TDataSet* Users = nullptr;
};

TEST_P(RefusedWrites, TheMessageNamesTheFieldByItsLabelAndTheDetailKeepsTheDatabasesText) {
  struct Case {
    const char* what;
    int64_t id;
    const char* name;
    TConstraintKind kind;
    const char* message;
    const char* field;
  };
  const Case cases[] = {
      {"taken", 10, "bob", TConstraintKind::Unique, "A record with this User Name already exists.",
       "username"},
      {"missing", 11, nullptr, TConstraintKind::NotNull, "Enter a value for User Name.",
       "username"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppendUser(c.id, c.name);
    const EDatabaseConstraint e = RefusalOf([&] { Users->Post(); });
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_EQ(e.Kind, c.kind);
    ASSERT_EQ(e.Fields.size(), 1u);
    EXPECT_TRUE(SameText(e.Fields[0], c.field)) << e.Fields[0];
    EXPECT_TRUE(SameText(e.Table, "users")) << e.Table;
    EXPECT_NE(e.Detail.find("users.username"), std::string::npos) << e.Detail;
    EXPECT_EQ(Users->State(), dsInsert);
    Users->Cancel();
  }
  // The label belongs to the dataset, not to the fields of one Open.
  Users->Close();
  Users->Open();
  EXPECT_EQ(Users->FieldByName("username")->DisplayLabel(), "User Name");
  EXPECT_EQ(Users->FieldByName("fullname")->DisplayLabel(), "fullname");
  ASSERT_TRUE(Users->Locate("username", "bob"));
  Users->Edit();
  Users->FieldByName("username")->SetAsString("carol");
  EXPECT_EQ(RefusalOf([&] { Users->Post(); }).Message(),
            "A record with this User Name already exists.");
  Users->Cancel();
}

TEST_P(RefusedWrites, TheOwnersWordsReplaceTheLayersAndSeeTheRecordAsTyped) {
  std::string seen;
  Users->SetOnConstraintMessage([&](TDataSet& ds, const EDatabaseConstraint& e) -> std::string {
    seen = e.Message();
    if (e.Kind != TConstraintKind::Unique) return "";  // the layer's words stay
    return "A user named " + ds.FieldByName("username")->AsString() + " already exists.";
  });
  AppendUser(10, "alice");
  const EDatabaseConstraint taken = RefusalOf([&] { Users->Post(); });
  EXPECT_EQ(taken.Message(), "A user named alice already exists.");
  EXPECT_EQ(seen, "A record with this User Name already exists.");
  EXPECT_EQ(taken.Kind, TConstraintKind::Unique);
  EXPECT_NE(taken.Detail.find("UNIQUE constraint failed"), std::string::npos) << taken.Detail;
  Users->Cancel();
  AppendUser(11, nullptr);
  EXPECT_EQ(RefusalOf([&] { Users->Post(); }).Message(), "Enter a value for User Name.");
  Users->Cancel();
  // A handler that fails costs only its words.
  Users->SetOnConstraintMessage(
      [](TDataSet&, const EDatabaseConstraint&) -> std::string { throw Exception("no words"); });
  AppendUser(12, "carol");
  EXPECT_EQ(RefusalOf([&] { Users->Post(); }).Message(),
            "A record with this User Name already exists.");
  Users->Cancel();
}

TEST_P(RefusedWrites, ARecordOthersReferToIsNotDeletedAndAMissingReferenceNotPosted) {
  ASSERT_TRUE(Users->Locate("username", "bob"));
  EXPECT_EQ(RefusalOf([&] { Users->Delete(); }).Message(),
            "This record cannot be deleted: other records still refer to it.");
  EXPECT_EQ(Users->FieldByName("username")->AsString(), "bob");
  EXPECT_EQ(H->Scalar("SELECT count(*) FROM users").AsInteger(), 3);

  TDataSet* logins = Open("logins");
  logins->Append();
  logins->FieldByName("id")->SetAsInteger(2);
  logins->FieldByName("user_id")->SetAsInteger(99);
  const EDatabaseConstraint e = RefusalOf([&] { logins->Post(); });
  EXPECT_EQ(e.Message(), "A value of this record refers to a record that does not exist.");
  EXPECT_EQ(e.Kind, TConstraintKind::ForeignKey);
  EXPECT_EQ(logins->State(), dsInsert);
  logins->Cancel();
}

INSTANTIATE_TEST_SUITE_P(Drivers, RefusedWrites, ::testing::ValuesIn(DriverHarnesses()),
                         [](const auto& info) { return info.param.Name; });

// The words themselves, for the cases no table above reaches.
TEST(ConstraintMessage, SaysWhatWasRefusedInPlainWords) {
  struct Case {
    TConstraintKind kind;
    std::vector<std::string> labels;
    bool deleting;
    const char* message;
  };
  const Case cases[] = {
      {TConstraintKind::Unique,
       {"User Name", "Permission"},
       false,
       "A record with the same User Name and Permission already exists."},
      {TConstraintKind::Unique,
       {"A", "B", "C"},
       false,
       "A record with the same A, B and C already exists."},
      {TConstraintKind::Unique, {}, false, "A record with the same values already exists."},
      {TConstraintKind::NotNull, {}, false, "Enter a value for every required field."},
      {TConstraintKind::ForeignKey,
       {},
       false,
       "A value of this record refers to a record that does not exist."},
  };
  for (const Case& c : cases) EXPECT_EQ(ConstraintMessage(c.kind, c.labels, c.deleting), c.message);
}

}  // namespace
