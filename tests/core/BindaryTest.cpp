// The binding operations the package relies on, on the shipped schema: LocateKey,
// AddAccess/RemoveAccess on both grant tables, AddMember/RemoveMember, and the errors of
// incomplete wiring.
#include <gtest/gtest.h>

#include <functional>

#include "CoreHarness.h"

using coretest::TSecurityFixture;

namespace {

std::string Cur(TDataSet& ds, const std::string& field) {
  return ds.FieldByName(field)->AsString();
}

class BindaryTest : public TSecurityFixture {
 protected:
  void SetUp() override {
    OpenDb();
    for (const char* u : {"alice", "bob", "carol"}) User(u);
    for (const char* g : {"admins", "staff"}) Group(g);
    for (const char* p : {"edit", "view"}) Permission(p);
  }
};

TEST_F(BindaryTest, LocateKeyPositionsTheTableOnTheRecordOrAnswersFalseInPlace) {
  auto* users = Sm().UserBindary();
  ASSERT_TRUE(users->LocateKey("bob"));
  EXPECT_EQ(Cur(Db->Users(), "UserName"), "bob");
  // Exact comparison: another case is another name; the cursor stays on bob.
  EXPECT_FALSE(users->LocateKey("BOB"));
  EXPECT_FALSE(users->LocateKey("bo"));
  EXPECT_EQ(Cur(Db->Users(), "UserName"), "bob");

  ASSERT_TRUE(Sm().GroupBindary()->LocateKey("staff"));
  EXPECT_EQ(Cur(Db->Groups(), "GroupName"), "staff");
  ASSERT_TRUE(Sm().PermissionBindary()->LocateKey("view"));
  EXPECT_EQ(Cur(Db->Permissions(), "PermissionName"), "view");
  EXPECT_TRUE(Sm().PermissionBindary()->LocateKey(VarArrayOf({"view", ""})));
  EXPECT_FALSE(Sm().PermissionBindary()->LocateKey(VarArrayOf({"view", "OtherForm"})));
}

TEST_F(BindaryTest, PairKeysLocateGrantsAndMembershipsUserFirst) {
  auto* members = Sm().GroupBindary()->GroupMembershipBindary();
  ASSERT_TRUE(members->AddMember("alice", "admins"));
  ASSERT_TRUE(members->AddMember("bob", "admins"));
  ASSERT_TRUE(members->LocateKey(VarArrayOf({"bob", "admins"})));
  EXPECT_EQ(Cur(Db->GroupMembers(), "UserName"), "bob");
  EXPECT_FALSE(members->LocateKey(VarArrayOf({"admins", "bob"})));  // order matters
  EXPECT_FALSE(members->LocateKey(VarArrayOf({"carol", "admins"})));

  auto* grants = Sm().UserBindary()->UserPermissions();
  ASSERT_TRUE(grants->AddAccess("carol", "view"));
  EXPECT_TRUE(grants->LocateKey(VarArrayOf({"carol", "view"})));
  EXPECT_FALSE(grants->LocateKey(VarArrayOf({"carol", "edit"})));
  EXPECT_THROW(grants->LocateKey(VarArrayOf({"carol", "view", "x"})), EDatabaseError);
}

// Both grant bindings behave alike; each case runs on the user and on the group side.
struct AccessSide {
  const char* Name;
  std::function<TzamAccessBindary*(TzamSecurityManager&)> Binding;
  const char* Subject;    // a known subject
  const char* OtherCase;  // the same name in another case: unknown
  const char* Table;
  const char* SubjectColumn;
};

class AccessTest : public BindaryTest, public ::testing::WithParamInterface<AccessSide> {
 protected:
  void SetUp() override { BindaryTest::SetUp(); }
  TzamAccessBindary* B() { return GetParam().Binding(Sm()); }
  int64_t Rows() { return Count(std::string("SELECT COUNT(*) FROM ") + GetParam().Table); }
};

TEST_P(AccessTest, AddAccessAddsOnlyGrantsOfKnownNamesAndNeverTwice) {
  const AccessSide& s = GetParam();
  struct Case {
    std::string Subject, Permission;
    bool Expected;
  };
  const Case cases[] = {
      {s.Subject, "edit", true},    {s.Subject, "edit", false},  // already granted
      {"nobody", "edit", false},                                 // unknown subject
      {s.OtherCase, "edit", false},                              // names are case-sensitive
      {s.Subject, "delete", false},                              // unknown permission
      {s.Subject, "EDIT", false},   {s.Subject, "view", true},
  };
  int64_t expectedRows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Subject + " / " + c.Permission);
    EXPECT_EQ(B()->AddAccess(c.Subject, c.Permission), c.Expected);
    if (c.Expected) ++expectedRows;
    EXPECT_EQ(Rows(), expectedRows);
  }
  TDataSet& ds = B()->RequireDataSet();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Cur(ds, s.SubjectColumn), s.Subject);  // the grants table ends on the new grant
  EXPECT_EQ(Cur(ds, "Permission"), "view");
}

TEST_P(AccessTest, RemoveAccessRemovesExactlyThatGrant) {
  const AccessSide& s = GetParam();
  ASSERT_TRUE(B()->AddAccess(s.Subject, "edit"));
  ASSERT_TRUE(B()->AddAccess(s.Subject, "view"));
  EXPECT_FALSE(B()->RemoveAccess(s.OtherCase, "edit"));
  EXPECT_FALSE(B()->RemoveAccess(s.Subject, "Edit"));
  EXPECT_FALSE(B()->RemoveAccess("nobody", "nothing"));
  EXPECT_EQ(Rows(), 2);
  EXPECT_TRUE(B()->RemoveAccess(s.Subject, "edit"));
  EXPECT_FALSE(B()->RemoveAccess(s.Subject, "edit"));
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Text(std::string("SELECT Permission FROM ") + s.Table), "view");
}

INSTANTIATE_TEST_SUITE_P(
    Sides, AccessTest,
    ::testing::Values(AccessSide{"User",
                                 [](TzamSecurityManager& m) -> TzamAccessBindary* {
                                   return m.UserBindary()->UserPermissions();
                                 },
                                 "alice", "Alice", "zam_user_permissions", "UserName"},
                      AccessSide{"Group",
                                 [](TzamSecurityManager& m) -> TzamAccessBindary* {
                                   return m.GroupBindary()->GroupPermissions();
                                 },
                                 "admins", "Admins", "zam_group_permissions", "GroupName"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BindaryTest, MembershipNeedsAKnownUserAndGroupAndIsAddedOnce) {
  auto* m = Sm().GroupBindary()->GroupMembershipBindary();
  struct Case {
    const char* User;
    const char* Group;
    bool Expected;
  } const cases[] = {
      {"alice", "admins", true},   {"alice", "admins", false},  {"admins", "alice", false},
      {"nobody", "admins", false}, {"alice", "nogroup", false}, {"ALICE", "admins", false},
      {"alice", "staff", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.User) + " in " + c.Group);
    EXPECT_EQ(m->AddMember(c.User, c.Group), c.Expected);
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_members"), 2);
  EXPECT_FALSE(m->RemoveMember("bob", "admins"));
  EXPECT_TRUE(m->RemoveMember("alice", "admins"));
  EXPECT_FALSE(m->RemoveMember("alice", "admins"));
  EXPECT_EQ(Text("SELECT GroupName FROM zam_group_members"), "staff");
}

TEST_F(BindaryTest, NamesAreStoredAndFoundExactlyWhateverTheyHold) {
  const std::string names[] = {
      "O'Brien",     "semi;colon", "<b>bold</b> & co",
      "Zoë Ünal",    "名前",       "x'); DROP TABLE zam_users; --",
      "comma, name", " padded ",   "\"quoted\"",
  };
  auto* grants = Sm().UserBindary()->UserPermissions();
  auto* members = Sm().GroupBindary()->GroupMembershipBindary();
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    User(n);
    Group(n);
    Permission(n);
    EXPECT_TRUE(Sm().UserBindary()->LocateKey(TVariant(n)));
    EXPECT_EQ(Cur(Db->Users(), "UserName"), n);
    EXPECT_TRUE(grants->AddAccess(n, n));
    EXPECT_TRUE(members->AddMember(n, n));
    EXPECT_EQ(Conn->Query("SELECT COUNT(*) FROM zam_user_permissions WHERE UserName = ? AND "
                          "Permission = ?",
                          {TVariant(n), TVariant(n)})[0][0]
                  .AsInteger(),
              1);
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_users"), 3 + std::size(names));
}

TEST(BindaryWiring, MissingDataSourceOrDataSetRaisesNamingTheBinding) {
  TzamSecurityManager sm(nullptr);
  TDataSource empty(nullptr);  // a data source without a dataset
  sm.GroupBindary()->GroupMembershipBindary()->SetDataSource(&empty);
  sm.PermissionBindary()->SetDataSource(&empty);
  struct Case {
    std::function<void()> Call;
    std::string Message;
  } const cases[] = {
      {[&] { sm.UserBindary()->LocateKey("a"); }, "UserBindary has no DataSource"},
      {[&] { sm.UserBindary()->UserPermissions()->AddAccess("a", "p"); },
       "UserBindary.UserPermissions has no DataSource"},
      {[&] { sm.GroupBindary()->GroupPermissions()->RemoveAccess("g", "p"); },
       "GroupBindary.GroupPermissions has no DataSource"},
      {[&] { sm.GroupBindary()->GroupMembershipBindary()->AddMember("a", "g"); },
       "The DataSource of GroupBindary.GroupMembershipBindary has no DataSet"},
      {[&] { sm.PermissionBindary()->RegisterPolicy("p", "", "F", 0); },
       "The DataSource of PermissionBindary has no DataSet"},
      {[&] { sm.Login("a", "b"); }, "UserBindary has no DataSource"},
      {[&] { sm.UserHasPermission("a", "b"); }, "UserBindary.UserPermissions has no DataSource"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      c.Call();
      ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST_F(BindaryTest, AFieldPropertyNamingNoColumnRaisesTheDataSetError) {
  auto* grants = Sm().UserBindary()->UserPermissions();
  grants->SetPermissionField("Perm");
  try {
    grants->AddAccess("alice", "edit");
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'Perm' not found");
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_user_permissions"), 0);
  EXPECT_EQ(Db->UserPermissions().State(), dsBrowse);
  Sm().UserBindary()->SetUserNameField("Login");
  EXPECT_THROW(Sm().UserBindary()->LocateKey("alice"), EDatabaseError);
}

TEST_F(BindaryTest, ADestroyedDataSourceIsClearedFromItsBinding) {
  auto source = std::make_unique<TDataSource>(nullptr);
  source->SetDataSet(&Db->Groups());
  auto* gb = Sm().GroupBindary();
  gb->SetDataSource(source.get());
  ASSERT_TRUE(gb->LocateKey("staff"));
  source.reset();
  EXPECT_EQ(gb->DataSource(), nullptr);
  EXPECT_THROW(gb->LocateKey("staff"), EDatabaseError);
}

TEST_F(BindaryTest, OperationsOpenAClosedTableAndLeaveItAsTheyFoundIt) {
  Db->UserPermissions().Close();
  EXPECT_TRUE(Sm().UserBindary()->UserPermissions()->AddAccess("alice", "edit"));
  EXPECT_FALSE(Db->UserPermissions().Active());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_user_permissions"), 1);
  // LocateKey must leave the cursor on the record, so it leaves the table open.
  Db->Groups().Close();
  EXPECT_TRUE(Sm().GroupBindary()->LocateKey("admins"));
  EXPECT_TRUE(Db->Groups().Active());
}

}  // namespace
