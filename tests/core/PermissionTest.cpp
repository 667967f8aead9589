// Effective permissions (own grants plus the groups'), kept fresh as the tables change, and
// the policy applier that uses them on a form's components.
#include <gtest/gtest.h>

#include "CoreHarness.h"
#include "core/FormPolicy.h"

using coretest::TSecurityFixture;
using coretest::TTempDb;

namespace {

class PermissionTest : public TSecurityFixture {
 protected:
  void SetUp() override {
    OpenDb();
    Seed();
  }
  void Seed() {
    for (const char* u : {"alice", "bob", "carol"}) User(u);
    for (const char* g : {"admins", "clerks"}) Group(g);
    for (const char* p : {"orders.edit", "orders.view", "orders.delete", "audit.read"})
      Permission(p);
    auto* ug = Sm().UserBindary()->UserPermissions();
    auto* gg = Sm().GroupBindary()->GroupPermissions();
    auto* m = Sm().GroupBindary()->GroupMembershipBindary();
    ASSERT_TRUE(ug->AddAccess("alice", "audit.read"));
    ASSERT_TRUE(gg->AddAccess("clerks", "orders.view"));
    ASSERT_TRUE(gg->AddAccess("admins", "orders.edit"));
    ASSERT_TRUE(gg->AddAccess("admins", "orders.delete"));
    ASSERT_TRUE(m->AddMember("alice", "clerks"));
    ASSERT_TRUE(m->AddMember("bob", "admins"));
    ASSERT_TRUE(m->AddMember("bob", "clerks"));
  }
};

TEST_F(PermissionTest, AUserHoldsItsOwnGrantsAndThoseOfItsGroups) {
  struct Case {
    const char* User;
    const char* Permission;
    bool Holds;
  } const cases[] = {
      {"alice", "audit.read", true},   {"alice", "orders.view", true},
      {"alice", "orders.edit", false}, {"bob", "orders.edit", true},
      {"bob", "orders.view", true},    {"bob", "audit.read", false},
      {"carol", "orders.view", false}, {"nobody", "orders.view", false},
      {"alice", "Audit.Read", false},  {"admins", "orders.edit", false},  // a group is no user
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.User) + " " + c.Permission);
    EXPECT_EQ(Sm().UserHasPermission(c.User, c.Permission), c.Holds);
  }
  EXPECT_EQ(Sm().EffectivePermissions("bob"),
            (std::vector<std::string>{"orders.delete", "orders.edit", "orders.view"}));
  EXPECT_FALSE(Sm().HasPermission("orders.view"));  // nobody is signed in
  ASSERT_TRUE(Sm().SetCurrentUser("alice"));
  EXPECT_TRUE(Sm().HasPermission("orders.view"));
  EXPECT_FALSE(Sm().HasPermission("orders.edit"));
}

TEST_F(PermissionTest, AnswersFollowEveryChangeToTheTables) {
  ASSERT_TRUE(Sm().SetCurrentUser("carol"));
  EXPECT_FALSE(Sm().HasPermission("orders.edit"));
  auto* m = Sm().GroupBindary()->GroupMembershipBindary();
  ASSERT_TRUE(m->AddMember("carol", "admins"));
  EXPECT_TRUE(Sm().HasPermission("orders.edit"));
  ASSERT_TRUE(Sm().GroupBindary()->GroupPermissions()->RemoveAccess("admins", "orders.edit"));
  EXPECT_FALSE(Sm().HasPermission("orders.edit"));
  EXPECT_TRUE(Sm().HasPermission("orders.delete"));
  ASSERT_TRUE(m->RemoveMember("carol", "admins"));
  EXPECT_FALSE(Sm().HasPermission("orders.delete"));
  // A grant posted straight through the dataset, as the package's forms may.
  TDataSet& ug = Db->UserPermissions();
  ug.Append();
  ug.FieldByName("UserName")->SetAsString("carol");
  ug.FieldByName("Permission")->SetAsString("orders.delete");
  ug.Post();
  EXPECT_TRUE(Sm().HasPermission("orders.delete"));
  ug.Delete();
  EXPECT_FALSE(Sm().HasPermission("orders.delete"));
}

// Two managers on one database file, as two server processes would have.
class TwoSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    C1.SetDatabaseName(File.Path());
    C2.SetDatabaseName(File.Path());
    One = std::make_unique<TzamSecurityDatabase>(nullptr, C1);
    Two = std::make_unique<TzamSecurityDatabase>(nullptr, C2);
  }
  void TearDown() override {
    One.reset();
    Two.reset();
  }
  TTempDb File;
  TSqliteConnection C1{nullptr}, C2{nullptr};
  std::unique_ptr<TzamSecurityDatabase> One, Two;
};

TEST_F(TwoSessions, PermissionChecksSeeTheOtherSessionsCommits) {
  One->AddUser("alice", "");
  One->AddPermission("p");
  EXPECT_FALSE(Two->Manager().UserHasPermission("alice", "p"));
  ASSERT_TRUE(One->Manager().UserBindary()->UserPermissions()->AddAccess("alice", "p"));
  EXPECT_TRUE(Two->Manager().UserHasPermission("alice", "p"));
  ASSERT_TRUE(One->Manager().UserBindary()->UserPermissions()->RemoveAccess("alice", "p"));
  EXPECT_FALSE(Two->Manager().UserHasPermission("alice", "p"));
}

TEST_F(TwoSessions, AGrantOrMemberAddedMeanwhileIsRefusedNotDuplicated) {
  One->AddUser("alice", "");
  One->AddPermission("p");
  One->AddGroup("g");
  // Session two reads its tables now (as a tree refresh does, from the first record);
  // session one then adds the same pairs.
  for (TDataSet* t :
       std::initializer_list<TDataSet*>{&Two->Users(), &Two->Groups(), &Two->Permissions(),
                                        &Two->UserPermissions(), &Two->GroupMembers()})
    t->First();
  ASSERT_TRUE(Two->Manager().UserBindary()->LocateKey("alice"));
  ASSERT_TRUE(Two->Manager().GroupBindary()->LocateKey("g"));
  ASSERT_TRUE(Two->Manager().PermissionBindary()->LocateKey("p"));
  ASSERT_TRUE(One->Manager().UserBindary()->UserPermissions()->AddAccess("alice", "p"));
  ASSERT_TRUE(One->Manager().GroupBindary()->GroupMembershipBindary()->AddMember("alice", "g"));
  EXPECT_FALSE(Two->Manager().UserBindary()->UserPermissions()->AddAccess("alice", "p"));
  EXPECT_FALSE(Two->Manager().GroupBindary()->GroupMembershipBindary()->AddMember("alice", "g"));
  EXPECT_EQ(C1.Query("SELECT COUNT(*) FROM zam_user_permissions")[0][0].AsInteger(), 1);
  EXPECT_EQ(C1.Query("SELECT COUNT(*) FROM zam_group_members")[0][0].AsInteger(), 1);
  EXPECT_EQ(Two->UserPermissions().State(), dsBrowse);
}

TEST_F(TwoSessions, SignInUsesTheCredentialAsStoredNow) {
  One->Manager().SetPasswordRules({.MinLength = 2});  // short passwords, as a host may allow
  One->AddUser("alice", "old");
  ASSERT_TRUE(Two->Manager().Login("alice", "old"));
  Two->Manager().Logout();
  ASSERT_TRUE(One->Manager().Login("alice", "old"));
  One->Manager().ModifyPassword("new");
  EXPECT_TRUE(Two->Manager().Login("alice", "new"));
  One->AddUser("bob", "pw");  // a user created elsewhere can sign in here at once
  EXPECT_TRUE(Two->Manager().Login("bob", "pw"));
}

// A control with the three streamed Boolean properties a policy sets.
class TTestControl : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TTestControl>("TTestControl", &TComponent::StaticClassInfo())
            .Boolean("Enabled", &TTestControl::Enabled, &TTestControl::SetEnabled, true)
            .Boolean("Visible", &TTestControl::Visible, &TTestControl::SetVisible, true)
            .Boolean("ReadOnly", &TTestControl::ReadOnly, &TTestControl::SetReadOnly, false)
            .Build();
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }

 private:
  bool FEnabled = true, FVisible = true, FReadOnly = false;
};

TEST_F(PermissionTest, PoliciesSetTheComponentsPropertiesForTheSignedInUser) {
  TComponent form(nullptr);
  form.SetName("frmOrders");
  auto* fp = new TzamFormPolicy(&form);
  fp->SetSecurityManager(&Sm());
  auto* btSave = new TTestControl(&form);
  btSave->SetName("btSave");
  auto* btDelete = new TTestControl(&form);
  btDelete->SetName("btDelete");
  auto* edNotes = new TTestControl(&form);
  edNotes->SetName("edNotes");
  auto* plain = new TComponent(&form);  // no such properties: left alone
  plain->SetName("plain");
  auto& perm = *Sm().PermissionBindary();
  perm.RegisterPolicy("orders.edit", "btSave,edNotes,plain,gone", "frmOrders", ptEnableDisable);
  perm.RegisterPolicy("orders.delete", "btDelete", "frmOrders", ptShowHide);
  perm.RegisterPolicy("orders.view", "edNotes", "frmOrders", ptReadOnly);
  perm.RegisterPolicy("audit.read", "btSave,btDelete", "frmOrders", ptCustomAction);
  perm.RegisterPolicy("untyped", "btSave", "frmOrders", 255);            // unknown type: skipped
  perm.RegisterPolicy("orders.edit", "btSave", "frmOther", ptShowHide);  // another form

  std::vector<std::string> custom;
  fp->SetOnCustomAction([&](TObject* sender, TComponent* c, const std::string& p, bool granted) {
    EXPECT_EQ(sender, fp);
    custom.push_back(c->Name() + ":" + p + ":" + (granted ? "yes" : "no"));
  });

  struct Case {
    const char* User;
    bool SaveEnabled, DeleteVisible, NotesEnabled, NotesReadOnly;
    std::vector<std::string> Custom;
  } const cases[] = {
      {"alice", false, false, false, false, {"btSave:audit.read:yes", "btDelete:audit.read:yes"}},
      {"bob", true, true, true, false, {"btSave:audit.read:no", "btDelete:audit.read:no"}},
      {"carol", false, false, false, true, {"btSave:audit.read:no", "btDelete:audit.read:no"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.User);
    ASSERT_TRUE(Sm().SetCurrentUser(c.User));
    custom.clear();
    fp->ApplyPolicies();
    EXPECT_EQ(btSave->Enabled(), c.SaveEnabled);
    EXPECT_TRUE(btSave->Visible());
    EXPECT_EQ(btDelete->Visible(), c.DeleteVisible);
    EXPECT_EQ(edNotes->Enabled(), c.NotesEnabled);
    EXPECT_EQ(edNotes->ReadOnly(), c.NotesReadOnly);
    EXPECT_EQ(custom, c.Custom);
  }
}

TEST_F(PermissionTest, AComponentNamedByTwoPoliciesOfOneTypeNeedsBoth) {
  TComponent form(nullptr);
  form.SetName("frmX");
  auto* bt = new TTestControl(&form);
  bt->SetName("bt");
  Sm().PermissionBindary()->RegisterPolicy("orders.view", "bt", "frmX", ptEnableDisable);
  Sm().PermissionBindary()->RegisterPolicy("orders.edit", "bt", "frmX", ptEnableDisable);
  ASSERT_TRUE(Sm().SetCurrentUser("alice"));  // views, cannot edit
  Sm().ApplyFormPolicies(form);
  EXPECT_FALSE(bt->Enabled());
  ASSERT_TRUE(Sm().SetCurrentUser("bob"));  // both
  Sm().ApplyFormPolicies(form);
  EXPECT_TRUE(bt->Enabled());
}

}  // namespace
