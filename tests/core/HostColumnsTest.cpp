// A host's own tables and column names: the manager works on them once its field
// properties name their columns, and fields a table lacks are skipped where allowed.
#include <gtest/gtest.h>

#include "core/FormPolicy.h"
#include "core/Password.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteTable.h"

namespace {

class HostColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Conn.SetDatabaseName(":memory:");
    Conn.ExecSQL(R"sql(
      CREATE TABLE Staff (Login VARCHAR(40) NOT NULL UNIQUE, Name TEXT, Pwd TEXT,
                          Visits INTEGER, Active SMALLINT, Seen DATETIME);
      CREATE TABLE StaffRights (Who TEXT, "Right" TEXT);
      CREATE TABLE Teams (Team TEXT, Info TEXT);
      CREATE TABLE TeamRights (Team TEXT, "Right" TEXT);
      CREATE TABLE TeamMembers (Member TEXT, Team TEXT);
      CREATE TABLE Rights (Code TEXT, Targets TEXT, Kind INTEGER, Screen TEXT);
      INSERT INTO Teams VALUES ('ops', 'Operations');
      INSERT INTO Rights (Code, Screen) VALUES ('deploy', '');
      INSERT INTO Staff (Login, Active, Visits) VALUES ('rita', 1, 7);
      INSERT INTO Staff (Login, Active) VALUES ('sam', 0);
    )sql");
    Conn.ExecSQL("UPDATE Staff SET Pwd = ?", {TVariant(HashPassword("pw"))});

    auto bind = [this](TzamBindary* b, const char* table) {
      auto* t = new TSqliteTable(&Owner);
      t->SetConnection(&Conn);
      t->SetTableName(table);
      auto* s = new TDataSource(&Owner);
      s->SetDataSet(t);
      b->SetDataSource(s);
      t->Open();
      return t;
    };
    auto* ub = Sm->UserBindary();
    ub->SetUserNameField("Login");
    ub->SetFullNameField("Name");
    ub->SetPasswordField("Pwd");
    ub->SetAccessCountField("Visits");
    ub->SetEnabledField("Active");
    ub->SetLastAccessField("Seen");
    ub->SetLastAccessTimeField("");  // no time column: the date column keeps the time
    ub->SetCreatedDateField("");
    ub->SetCreatedTimeField("");
    ub->UserPermissions()->SetUserNameField("Who");
    ub->UserPermissions()->SetPermissionField("Right");
    auto* gb = Sm->GroupBindary();
    gb->SetGroupNameField("Team");
    gb->SetGroupDescriptionField("Info");
    gb->GroupPermissions()->SetGroupNameField("Team");
    gb->GroupPermissions()->SetPermissionField("Right");
    gb->GroupMembershipBindary()->SetUserNameField("Member");
    gb->GroupMembershipBindary()->SetGroupNameField("Team");
    auto* pb = Sm->PermissionBindary();
    pb->SetPermissionNameField("Code");
    pb->SetItemField("Targets");
    pb->SetActionField("Kind");
    pb->SetFormNameField("Screen");
    Staff = bind(ub, "Staff");
    bind(ub->UserPermissions(), "StaffRights");
    bind(gb, "Teams");
    bind(gb->GroupPermissions(), "TeamRights");
    bind(gb->GroupMembershipBindary(), "TeamMembers");
    bind(pb, "Rights");
  }
  TVariant Scalar(const std::string& sql) { return Conn.Query(sql).at(0).at(0); }

  TSqliteConnection Conn{nullptr};
  TComponent Owner{nullptr};
  TzamSecurityManager* Sm = new TzamSecurityManager(&Owner);
  TSqliteTable* Staff = nullptr;
};

TEST_F(HostColumnsTest, EveryOperationWorksOnTheHostsColumns) {
  ASSERT_TRUE(Sm->UserBindary()->LocateKey("sam"));
  EXPECT_EQ(Staff->FieldByName("Login")->AsString(), "sam");
  EXPECT_TRUE(Sm->GroupBindary()->GroupMembershipBindary()->AddMember("rita", "ops"));
  EXPECT_TRUE(Sm->GroupBindary()->GroupPermissions()->AddAccess("ops", "deploy"));
  EXPECT_FALSE(Sm->UserBindary()->UserPermissions()->AddAccess("rita", "nothing"));
  EXPECT_TRUE(Sm->UserBindary()->UserPermissions()->AddAccess("sam", "deploy"));
  EXPECT_EQ(Scalar("SELECT Who || '/' || \"Right\" FROM StaffRights").AsString(), "sam/deploy");
  EXPECT_TRUE(Sm->GroupBindary()->GroupMembershipBindary()->LocateKey(VarArrayOf({"rita", "ops"})));

  Sm->PermissionBindary()->RegisterPolicy("deploy", "btGo,btStop", "frmOps", ptShowHide);
  EXPECT_EQ(Scalar("SELECT Targets FROM Rights WHERE Screen = 'frmOps'").AsString(), "btGo,btStop");
  TzamFormPolicy fp(nullptr);
  fp.SetSecurityManager(Sm);
  fp.LoadPolicies("frmOps");
  ASSERT_EQ(fp.Policies()->Count(), 1);
  EXPECT_EQ(fp.Policies()->GetItem(0)->PolicyType(), ptShowHide);

  // A SMALLINT flag: 0 is disabled, 1 enabled.
  EXPECT_EQ(Sm->Login("sam", "pw").Status, lsDisabled);
  ASSERT_TRUE(Sm->Login("rita", "pw"));
  EXPECT_EQ(Scalar("SELECT Visits FROM Staff WHERE Login = 'rita'").AsInteger(), 8);
  EXPECT_EQ(Scalar("SELECT Seen FROM Staff WHERE Login = 'rita'").AsString().substr(0, 10),
            DateToStr(Date()));
  EXPECT_TRUE(Sm->HasPermission("deploy"));  // through the team
  Sm->ModifyPassword("much better pw");
  EXPECT_TRUE(VerifyPassword("much better pw",
                             Scalar("SELECT Pwd FROM Staff WHERE Login = 'rita'").AsString()));
}

}  // namespace
