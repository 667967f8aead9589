// Locate on one or several key fields: exact and case-sensitive by default, cursor untouched
// when nothing matches, and always in step with the rows (appended, edited, deleted).
#include "DataHarness.h"

using namespace testdata;

namespace {

class Locate : public DataSetCase {
 protected:
  void SetUp() override {
    DataSetCase::SetUp();
    MakeUsers(*H);
    H->Exec(
        "CREATE TABLE members (username VARCHAR(40), groupname VARCHAR(40), since DATE, "
        "score REAL)");
    H->Exec(
        "INSERT INTO members VALUES ('alice', 'admins', '2024-01-02', 1.5), "
        "('alice', 'users', '2024-02-03', 2), ('bob', 'users', NULL, 2.5), "
        "('Bob', 'admins', '2024-03-04', 3)");
    Users = Open("users");
    Members = Open("members");
  }
  TDataSet* Users = nullptr;
  TDataSet* Members = nullptr;
};

TEST_P(Locate, FindsTheFirstMatchingRecordByTheRules) {
  struct Case {
    const char* fields;
    TVariant key;
    TLocateOptions options;
    const char* expect;  // "username/groupname" of the record found, "" for not found
  };
  const Case cases[] = {
      {"username", "bob", {}, "bob/users"},
      {"username", "BOB", {}, ""},  // case-sensitive by default
      {"username", "BOB", {loCaseInsensitive}, "bob/users"},
      {"username", "Bob", {}, "Bob/admins"},
      {"username", "bo", {}, ""},  // whole values unless partial
      {"username", "bo", {loPartialKey}, "bob/users"},
      {"username", "B", {loPartialKey}, "Bob/admins"},
      {"username", "B", {loPartialKey, loCaseInsensitive}, "bob/users"},
      {"username;groupname", VarArrayOf({"alice", "users"}), {}, "alice/users"},
      {"groupname;username", VarArrayOf({"admins", "Bob"}), {}, "Bob/admins"},
      {"username; groupname", VarArrayOf({"bob", "admins"}), {}, ""},
      {"username;groupname", VarArrayOf({"BOB", "ADMINS"}), {loCaseInsensitive}, "Bob/admins"},
      {"username", "zed", {}, ""},
      {"score", 2, {}, "alice/users"},  // numbers by value: 2 matches 2.0
      {"score", "2.5", {}, "bob/users"},
      {"score", "not a number", {}, ""},
      {"since", Null, {}, "bob/users"},
      {"since", EncodeDate(2024, 3, 4), {}, "Bob/admins"},
      {"since", "2024-02-03", {}, "alice/users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " = " +
                 (c.key.IsArray()  ? "[array]"
                  : c.key.IsNull() ? "Null"
                                   : c.key.AsString()));
    Members->Last();  // a known place to come back to
    const bool found = Members->Locate(c.fields, c.key, c.options);
    EXPECT_EQ(found, *c.expect != 0);
    if (found)
      EXPECT_EQ(Row(Members, {"username"}) + "/" + Row(Members, {"groupname"}), c.expect);
    else
      EXPECT_EQ(Members->RecNo(), 4);  // not found: the cursor stays where it was
  }
}

TEST_P(Locate, IntegerAndBooleanKeysCompareByValue) {
  EXPECT_TRUE(Users->Locate("id", "3"));
  EXPECT_EQ(Row(Users, {"username"}), "carol");
  EXPECT_TRUE(Users->Locate("id", 2));
  EXPECT_EQ(Row(Users, {"username"}), "bob");
  EXPECT_TRUE(Users->Locate("enabled;logins", VarArrayOf({true, 7})));
  EXPECT_EQ(Row(Users, {"username"}), "carol");
  EXPECT_FALSE(Users->Locate("id", "three"));
  EXPECT_EQ(Row(Users, {"username"}), "carol");
}

TEST_P(Locate, SeesRowsAppendedEditedAndDeletedSinceTheLastLocate) {
  ASSERT_FALSE(Users->Locate("username", "dave"));
  Users->Append();
  Users->FieldByName("id")->SetAsInteger(4);
  Users->FieldByName("username")->SetAsString("dave");
  Users->Post();
  Users->First();
  EXPECT_TRUE(Users->Locate("username", "dave"));
  EXPECT_EQ(Users->RecNo(), 4);

  ASSERT_TRUE(Users->Locate("username", "alice"));
  Users->Edit();
  Users->FieldByName("username")->SetAsString("alicia");
  Users->Post();
  EXPECT_FALSE(Users->Locate("username", "alice"));
  EXPECT_TRUE(Users->Locate("username", "alicia"));

  ASSERT_TRUE(Users->Locate("username", "bob"));
  Users->Delete();
  EXPECT_FALSE(Users->Locate("username", "bob"));
  EXPECT_TRUE(Users->Locate("username", "dave"));
  EXPECT_EQ(Row(Users, {"id"}), "4");
}

// The key index is kept up to date row by row; a long random mix of writes must leave every
// look-up answering what a plain scan of the records answers.
TEST_P(Locate, AgreesWithAScanAfterAnyMixOfWrites) {
  H->Exec("CREATE TABLE g (id INTEGER PRIMARY KEY, u VARCHAR(10), p VARCHAR(10))");
  TDataSet* g = Open("g");
  uint32_t seed = 12345;
  auto rnd = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  auto name = [&](const char* prefix) { return prefix + std::to_string(rnd(6)); };
  auto scan = [&](const std::string& u, const std::string& p) {
    for (int r = 1; r <= g->RecordCount(); ++r) {
      g->SetRecNo(r);
      if (g->FieldByName("u")->AsString() == u &&
          (p.empty() || g->FieldByName("p")->AsString() == p))
        return r;
    }
    return 0;
  };
  int nextId = 1;
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    const int op = g->IsEmpty() ? 0 : rnd(4);
    if (op <= 1) {
      if (op == 0)
        g->Append();
      else
        g->Insert();
      g->FieldByName("id")->SetAsInteger(nextId++);
      g->FieldByName("u")->SetAsString(name("u"));
      g->FieldByName("p")->SetAsString(name("p"));
      g->Post();
    } else if (op == 2) {
      g->SetRecNo(1 + rnd(g->RecordCount()));
      g->Edit();
      g->FieldByName(rnd(2) ? "u" : "p")->SetAsString(name(rnd(2) ? "u" : "p"));
      g->Post();
    } else {
      g->SetRecNo(1 + rnd(g->RecordCount()));
      g->Delete();
    }
    const std::string u = name("u"), p = name("p");
    const int one = scan(u, ""), two = scan(u, p);
    EXPECT_EQ(g->Locate("u", u) ? g->RecNo() : 0, one) << u;
    EXPECT_EQ(g->Locate("u;p", VarArrayOf({u, p})) ? g->RecNo() : 0, two) << u << "/" << p;
  }
}

TEST_P(Locate, BadArgumentsRaise) {
  EXPECT_EQ(DatabaseErrorOf([&] {
              Members->Locate("username;nosuch", VarArrayOf({"a", "b"}));
            }),
            "Field 'nosuch' not found");
  EXPECT_NE(DatabaseErrorOf([&] { Members->Locate("username;groupname", "alice"); }), "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, Locate, ::testing::ValuesIn(DriverHarnesses()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
