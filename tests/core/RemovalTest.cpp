// Removing a user, a group or a permission takes every row referring to it from the current
// tables, all or nothing; HoldersOf answers from the current tables. Each case runs over a
// database on a connection of its own (one transaction) and over a shared store's session.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreHarness.h"
#include "core/SecurityDatabase.h"

namespace {

using coretest::TTempDb;

enum class TKind { Connection, Store };

std::string KindName(const ::testing::TestParamInfo<TKind>& info) {
  return info.param == TKind::Connection ? "Connection" : "Store";
}

class RemovalTest : public ::testing::TestWithParam<TKind> {
 protected:
  void SetUp() override {
    if (GetParam() == TKind::Connection) {
      FConn = std::make_unique<TSqliteConnection>(nullptr);
      FConn->SetDatabaseName(FFile.Path());
      FDb = std::make_unique<TzamSecurityDatabase>(nullptr, *FConn);
      Db = FDb.get();
    } else {
      FStore = OpenSecurityStore(nullptr, FFile.Path(), {});
      FSession = FStore->NewDatabase();
      Db = FSession.get();
    }
    // Another writer of the same database, for rows the first one has not read.
    FOther.SetDatabaseName(FFile.Path());
    FOther.Open();
    Db->AddUser("alice", "");
    Db->AddUser("bob", "");
    Db->AddGroup("staff");
    Db->AddGroup("admins");
    for (const char* p : {"Read", "Write", "Admin"}) Db->AddPermission(p);
    Grant("alice", "Read");
    Grant("alice", "Write");
    GroupGrant("staff", "Read");
    GroupGrant("admins", "Admin");
    Member("alice", "staff");
    Member("alice", "admins");
    Member("bob", "staff");
  }
  void TearDown() override {
    FSession.reset();
    FStore.reset();
    FDb.reset();
    FConn.reset();
  }

  TzamSecurityManager& Sm() { return Db->Manager(); }
  void Grant(const std::string& u, const std::string& p) {
    ASSERT_TRUE(Sm().UserBindary()->UserPermissions()->AddAccess(u, p));
  }
  void GroupGrant(const std::string& g, const std::string& p) {
    ASSERT_TRUE(Sm().GroupBindary()->GroupPermissions()->AddAccess(g, p));
  }
  void Member(const std::string& u, const std::string& g) {
    ASSERT_TRUE(Sm().GroupBindary()->GroupMembershipBindary()->AddMember(u, g));
  }
  // What the database holds, read through a connection of its own.
  int64_t Count(const std::string& sql) { return FOther.Query(sql).at(0).at(0).AsInteger(); }
  std::vector<int64_t> AllCounts() {
    std::vector<int64_t> out;
    for (const char* t : {"zam_users", "zam_user_permissions", "zam_groups",
                          "zam_group_permissions", "zam_group_members", "zam_permissions"})
      out.push_back(Count(std::string("SELECT COUNT(*) FROM ") + t));
    return out;
  }
  int64_t AuditDeletes() {
    return Count("SELECT COUNT(*) FROM zam_audit WHERE Operation='delete'");
  }

  TTempDb FFile;
  std::unique_ptr<TSqliteConnection> FConn;
  std::unique_ptr<TzamSecurityDatabase> FDb;
  std::unique_ptr<TzamSecurityStore> FStore;
  std::unique_ptr<TzamSecurityDatabase> FSession;
  TSqliteConnection FOther{nullptr};
  TzamSecurityDatabase* Db = nullptr;
};

TEST_P(RemovalTest, RemoveUserTakesItsGrantsAndMembershipsIncludingOnesItsDatasetsNeverRead) {
  // Committed by someone else after this session's datasets read the tables.
  FOther.ExecSQL(
      "INSERT INTO zam_user_permissions (UserName, Permission) VALUES ('alice','Admin')");
  const int64_t deletesBefore = AuditDeletes();

  ASSERT_TRUE(Sm().RemoveUser("alice"));

  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_user_permissions WHERE UserName='alice'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_members WHERE UserName='alice'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_users WHERE UserName='alice'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_members WHERE UserName='bob'"), 1);
  // Three grants, two memberships, the record: one audit row each.
  EXPECT_EQ(AuditDeletes() - deletesBefore, 6);

  // A user made again under the name starts with nothing.
  Db->AddUser("alice", "");
  EXPECT_TRUE(Sm().EffectivePermissions("alice").empty());
  EXPECT_FALSE(Sm().RemoveUser("nobody"));
}

TEST_P(RemovalTest, RemoveGroupTakesItsGrantsAndMemberships) {
  ASSERT_TRUE(Sm().RemoveGroup("staff"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_permissions WHERE GroupName='staff'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_members WHERE GroupName='staff'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_members WHERE GroupName='admins'"), 1);
  Db->AddGroup("staff");
  ASSERT_TRUE(Sm().GroupBindary()->GroupMembershipBindary()->AddMember("alice", "staff"));
  EXPECT_EQ(Sm().EffectivePermissions("bob"), std::vector<std::string>{});
}

TEST_P(RemovalTest, DeletingAPolicyTakesTheGrantsOfItsPermissionUnlessAnotherRowKeepsTheName) {
  TzamPermissionBindary& perms = *Sm().PermissionBindary();
  perms.RegisterPolicy("Edit orders", "btSave", "OrderForm", ptEnableDisable);
  perms.RegisterPolicy("Shared", "btA", "OrderForm", ptEnableDisable);
  perms.RegisterPolicy("Shared", "btB", "OtherForm", ptEnableDisable);
  Grant("bob", "Edit orders");
  GroupGrant("staff", "Edit orders");
  Grant("bob", "Shared");

  ASSERT_TRUE(perms.DeletePolicy("OrderForm", "Edit orders"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_user_permissions WHERE Permission='Edit orders'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_permissions WHERE Permission='Edit orders'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_permissions WHERE PermissionName='Edit orders'"), 0);

  // OtherForm's policy of the same name still stands for bob's grant.
  ASSERT_TRUE(perms.DeletePolicy("OrderForm", "Shared"));
  EXPECT_TRUE(Sm().UserHasPermission("bob", "Shared"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_permissions WHERE PermissionName='Shared'"), 1);
}

// A trigger refuses one row of the removal: every row stays, in the database and as the
// session sees it.
struct TRefusal {
  const char* Name;
  const char* Table;
  const char* When;  // on OLD
  int Command;       // 0: RemoveUser("alice"), 1: RemoveGroup("admins"), 2: DeletePolicy Admin
};

TEST_P(RemovalTest, ARefusedRowLeavesEveryRowOfTheRemoval) {
  const TRefusal cases[] = {
      {"user record, last", "zam_users", "OLD.UserName='alice'", 0},
      {"second membership", "zam_group_members", "OLD.GroupName='admins'", 0},
      {"group record", "zam_groups", "OLD.GroupName='admins'", 1},
      {"group's member", "zam_group_members", "OLD.UserName='alice'", 1},
      {"permission row", "zam_permissions", "OLD.PermissionName='Admin'", 2},
  };
  for (const TRefusal& c : cases) {
    SCOPED_TRACE(c.Name);
    FOther.ExecSQL(std::string("CREATE TRIGGER refuse BEFORE DELETE ON ") + c.Table + " WHEN " +
                   c.When + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::vector<int64_t> before = AllCounts();
    const int64_t audit = Count("SELECT COUNT(*) FROM zam_audit");
    const std::vector<std::string> alice = Sm().EffectivePermissions("alice");
    switch (c.Command) {
      case 0:
        EXPECT_THROW(Sm().RemoveUser("alice"), EDatabaseError);
        break;
      case 1:
        EXPECT_THROW(Sm().RemoveGroup("admins"), EDatabaseError);
        break;
      default:
        EXPECT_THROW(Sm().PermissionBindary()->DeletePolicy("", "Admin"), EDatabaseError);
        break;
    }
    EXPECT_EQ(AllCounts(), before);
    EXPECT_EQ(Sm().EffectivePermissions("alice"), alice);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_audit"), audit);  // one transaction: no trace
    FOther.ExecSQL("DROP TRIGGER refuse");
  }
  // Afterwards the same removal goes through.
  EXPECT_TRUE(Sm().RemoveUser("alice"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_members WHERE UserName='alice'"), 0);
}

TEST_P(RemovalTest, HoldersOfAnswersFromTheCurrentTablesWithoutTheChange) {
  using C = TzamSecurityManager::TzamAccessChange;
  struct TCase {
    const char* Name;
    C Without;
    std::vector<std::string> Holders;
  };
  const std::vector<TCase> cases = {
      {"as is", {}, {"alice", "bob"}},
      {"without bob", {{"bob"}, {}, {}, {}, {}}, {"alice"}},
      {"without staff's grant", {{}, {}, {}, {{"staff", "Read"}}, {}}, {"alice"}},
      {"without the group", {{}, {"staff"}, {}, {}, {}}, {"alice"}},
      {"without bob's membership", {{}, {}, {}, {}, {{"bob", "staff"}}}, {"alice"}},
      {"without alice's grant and bob", {{"bob"}, {}, {{"alice", "Read"}}, {}, {}}, {"alice"}},
      {"without both", {{"alice", "bob"}, {}, {}, {}, {}}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Sm().HoldersOf("Read", c.Without), c.Holders);
  }
  // A disabled user holds nothing; a grant committed elsewhere counts.
  FOther.ExecSQL("UPDATE zam_users SET Enabled=0 WHERE UserName='alice'");
  FOther.ExecSQL("INSERT INTO zam_user_permissions (UserName, Permission) VALUES ('bob','Admin')");
  EXPECT_EQ(Sm().HoldersOf("Admin"), std::vector<std::string>{"bob"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemovalTest, ::testing::Values(TKind::Connection, TKind::Store),
                         KindName);

}  // namespace
