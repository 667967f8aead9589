// The audit trail: every change to the six tables, from the core's operations or from
// anything posting through the bound datasets, with who, what and the values around it;
// never a password or hash.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CoreHarness.h"

using coretest::TSecurityFixture;
using nlohmann::json;

namespace {

class AuditTest : public TSecurityFixture {
 protected:
  void SetUp() override { OpenDb(); }
  std::vector<std::string> Summary() {
    std::vector<std::string> r;
    for (const TzamAuditEntry& e : Sm().ReadAuditTrail())
      r.push_back(e.UserName + "|" + e.Operation + "|" + e.TableName + "|" + e.Key);
    return r;
  }
};

TEST_F(AuditTest, OperationsAndDirectWritesAreRecordedInOrderWithWhoDidThem) {
  Db->AddUser("alice", "");
  Group("staff");
  Permission("edit");
  ASSERT_TRUE(Sm().SetCurrentUser("alice"));
  ASSERT_TRUE(Sm().UserBindary()->UserPermissions()->AddAccess("alice", "edit"));
  ASSERT_TRUE(Sm().GroupBindary()->GroupMembershipBindary()->AddMember("alice", "staff"));
  Sm().PermissionBindary()->RegisterPolicy("p,1", "a,b", "frmX", 1);
  Sm().PermissionBindary()->RegisterPolicy("p,1", "a", "frmX", 1);
  ASSERT_TRUE(Sm().GroupBindary()->GroupPermissions()->AddAccess("staff", "edit"));
  ASSERT_TRUE(Sm().GroupBindary()->GroupPermissions()->RemoveAccess("staff", "edit"));
  // What a group editor does: edit the record in place and post.
  ASSERT_TRUE(Sm().GroupBindary()->LocateKey("staff"));
  Db->Groups().Edit();
  Db->Groups().FieldByName("Description")->SetAsString("Counter staff");
  Db->Groups().Post();

  EXPECT_EQ(Summary(), (std::vector<std::string>{
                           "|insert|zam_users|[\"alice\"]",
                           "|insert|zam_groups|[\"staff\"]",
                           "|insert|zam_permissions|[\"edit\",\"\"]",
                           "alice|insert|zam_user_permissions|[\"alice\",\"edit\"]",
                           "alice|insert|zam_group_members|[\"alice\",\"staff\"]",
                           "alice|insert|zam_permissions|[\"p,1\",\"frmX\"]",
                           "alice|update|zam_permissions|[\"p,1\",\"frmX\"]",
                           "alice|insert|zam_group_permissions|[\"staff\",\"edit\"]",
                           "alice|delete|zam_group_permissions|[\"staff\",\"edit\"]",
                           "alice|update|zam_groups|[\"staff\"]",
                       }));
  const std::vector<TzamAuditEntry> trail = Sm().ReadAuditTrail();
  const TzamAuditEntry& policyUpdate = trail[6];
  EXPECT_EQ(json::parse(policyUpdate.OldValues)["Item"], "a,b");
  EXPECT_EQ(json::parse(policyUpdate.NewValues)["Item"], "a");
  const TzamAuditEntry& removed = trail[8];
  EXPECT_EQ(removed.NewValues, "");
  EXPECT_EQ(json::parse(removed.OldValues), json({{"GroupName", "staff"}, {"Permission", "edit"}}));
  const TzamAuditEntry& edited = trail[9];
  EXPECT_EQ(json::parse(edited.OldValues)["Description"], "");
  EXPECT_EQ(json::parse(edited.NewValues)["Description"], "Counter staff");
  EXPECT_EQ(trail[3].OldValues, "");
  EXPECT_GT(trail.back().At.Value, 0);
}

TEST_F(AuditTest, APasswordIsRecordedAsChangedNeverWithItsValue) {
  Db->AddUser("alice", "first secret");
  ASSERT_TRUE(Sm().Login("alice", "first secret"));
  const std::string firstHash = Sm().CurrentPassword();
  Sm().ModifyPassword("second secret");
  const std::string secondHash = Sm().CurrentPassword();

  const std::vector<TzamAuditEntry> trail = Sm().ReadAuditTrail();
  ASSERT_EQ(trail.size(), 3u);  // insert, access stamp, password change
  EXPECT_EQ(json::parse(trail[0].NewValues)["Password"], "(changed)");
  EXPECT_FALSE(json::parse(trail[1].NewValues).contains("Password"));  // unchanged
  EXPECT_EQ(json::parse(trail[1].NewValues)["AccessCount"], 1);
  EXPECT_EQ(json::parse(trail[2].NewValues)["Password"], "(changed)");
  EXPECT_FALSE(json::parse(trail[2].OldValues).contains("Password"));
  for (const TzamAuditEntry& e : trail)
    for (const std::string* text : {&e.OldValues, &e.NewValues, &e.Key})
      for (const std::string& secret : {std::string("first secret"), std::string("second secret"),
                                        firstHash, secondHash, std::string("$argon2")})
        EXPECT_EQ(text->find(secret), std::string::npos) << *text;
}

TEST_F(AuditTest, WithoutAnAuditTableChangesAreMadeAndNothingIsKept) {
  Sm().AuditBindary()->SetDataSource(nullptr);
  User("alice");
  Permission("edit");
  EXPECT_TRUE(Sm().UserBindary()->UserPermissions()->AddAccess("alice", "edit"));
  EXPECT_TRUE(Sm().ReadAuditTrail().empty());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_audit"), 0);
}

}  // namespace
