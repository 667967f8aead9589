// The form's removals take every grant and membership with the record, from the current
// tables and all or nothing; a guarded permission cannot be taken from its last holder.
#include <algorithm>
#include <functional>

#include "SecurityFormFixture.h"

namespace {

class RemovalCommandsTest : public SecurityFormTest {
 protected:
  void SetUp() override {
    Seed({"admin", "clerk"}, {"Admins", "Staff"}, {"Administer security", "Orders"},
         {{"admin", "Administer security"}, {"clerk", "Orders"}},
         {{"Admins", "Administer security"}, {"Staff", "Orders"}},
         {{"admin", "Admins"}, {"clerk", "Staff"}, {"admin", "Staff"}});
  }
  int64_t Count(const std::string& sql) { return FConnection->Query(sql).at(0).at(0).AsInteger(); }
  std::vector<int64_t> AllRows() {
    std::vector<int64_t> out;
    for (const char* t : {"zam_users", "zam_user_permissions", "zam_groups",
                          "zam_group_permissions", "zam_group_members"})
      out.push_back(Count(std::string("SELECT COUNT(*) FROM ") + t));
    return out;
  }
};

TEST_F(RemovalCommandsTest, RemoveUserTakesGrantsMadeSinceTheTreeWasDrawnAndTheMemberships) {
  Open();
  FConnection->ExecSQL("INSERT INTO zam_user_permissions VALUES ('clerk','Administer security')");
  ClickItem(Form->tvUsers, "clerk");
  Click(Form->btRemove);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_user_permissions WHERE UserName='clerk'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_members WHERE UserName='clerk'"), 0);
  EXPECT_EQ(Events, std::vector<std::string>{"UserDeleted:dlg:clerk"});
  // The Membership page no longer shows clerk under Staff.
  const std::vector<std::string> members = Shape(Form->tvGroupMembers);
  EXPECT_EQ(std::count(members.begin(), members.end(), "  clerk"), 0);
  EXPECT_EQ(std::count(members.begin(), members.end(), "  admin"), 2);
  // Made again, clerk is nobody's member and holds nothing.
  Db->AddUser("clerk", "");
  EXPECT_TRUE(Db->Manager().EffectivePermissions("clerk").empty());
}

TEST_F(RemovalCommandsTest, GroupAndMembershipPageRemovalsTakeEverythingReferringToThem) {
  Open();
  ClickItem(Form->tvGroups, "Staff");
  Click(Form->btRemoveGroup);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_members WHERE GroupName='Staff'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_group_permissions WHERE GroupName='Staff'"), 0);

  ClickItem(Form->tvUserMembers, "clerk");
  Click(Form->btRemoveMembers);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_users WHERE UserName='clerk'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_user_permissions WHERE UserName='clerk'"), 0);
  EXPECT_EQ(Events, std::vector<std::string>{"GroupDeleted:dlg:Staff"});
}

TEST_F(RemovalCommandsTest, ARefusedRowLeavesTheWholeRemovalUndoneAndSaysWhy) {
  Open();
  FConnection->ExecSQL(
      "CREATE TRIGGER refuse BEFORE DELETE ON zam_users BEGIN SELECT RAISE(ABORT, 'kept'); END");
  const std::vector<int64_t> before = AllRows();
  ClickItem(Form->tvUsers, "clerk");
  Click(Form->btRemove);
  EXPECT_EQ(AllRows(), before);
  EXPECT_NE(Form->ErrorMessage().find("kept"), std::string::npos) << Form->ErrorMessage();
  EXPECT_TRUE(Events.empty());
  EXPECT_TRUE(Db->Manager().UserHasPermission("clerk", "Orders"));
}

// Each command that could take the guarded permission from its last holder.
TEST_F(RemovalCommandsTest, AGuardedPermissionKeepsItsLastHolder) {
  Dlg->SetGuardedPermission("Administer security");
  const std::string refusal =
      "This would leave nobody with the permission \"Administer security\".";
  struct TCase {
    const char* Name;
    std::function<void()> Command;
  };
  const std::vector<TCase> cases = {
      {"remove user",
       [&] {
         ClickItem(Form->tvUsers, "admin");
         Click(Form->btRemove);
       }},
      {"membership page remove",
       [&] {
         ClickItem(Form->tvUserMembers, "admin");
         Click(Form->btRemoveMembers);
       }},
      {"remove group",
       [&] {
         ClickItem(Form->tvGroups, "Admins");
         Click(Form->btRemoveGroup);
       }},
  };
  // admin holds it twice over (own grant, Admins): first its own grant may go, then the
  // membership is the last way and every command taking it is refused.
  Open();
  ClickItem(Form->tvUsers, "admin");
  ClickItem(Form->tvUsers, "Administer security");
  Click(Form->btRemovePermission);
  EXPECT_EQ(Form->ErrorMessage(), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_user_permissions WHERE UserName='admin'"), 0);

  const std::vector<int64_t> before = AllRows();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Command();
    EXPECT_EQ(Form->ErrorMessage(), refusal);
    EXPECT_EQ(AllRows(), before);
  }
  {
    SCOPED_TRACE("revoke group grant");
    ClickItem(Form->tvGroups, "Administer security");
    Click(Form->btRemovePermGroup);
    EXPECT_EQ(Form->ErrorMessage(), refusal);
  }
  {
    SCOPED_TRACE("remove member");
    ClickItem(Form->tvGroupMembers, "admin");
    Click(Form->btRemovePermMembers);
    EXPECT_EQ(Form->ErrorMessage(), refusal);
  }
  EXPECT_EQ(AllRows(), before);
  EXPECT_TRUE(Events.empty());

  // With a second holder (granted elsewhere, after the trees were drawn) the same goes through.
  FConnection->ExecSQL("INSERT INTO zam_user_permissions VALUES ('clerk','Administer security')");
  ClickItem(Form->tvGroups, "Admins");
  Click(Form->btRemoveGroup);
  EXPECT_EQ(Form->ErrorMessage(), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_groups WHERE GroupName='Admins'"), 0);
}

// The user editor writes the record in place: a rename or a cleared Enabled box takes the
// stored name's grants and memberships out of use just as a removal would.
TEST_F(RemovalCommandsTest, TheUserEditorCannotRenameOrDisableTheLastHolder) {
  Dlg->SetGuardedPermission("Administer security");
  const std::string refusal =
      "This would leave nobody with the permission \"Administer security\".";
  const std::vector<std::pair<const char*, const char*>> edits = {{"edUserName", "root"},
                                                                  {"cbEnabled", "0"}};
  Open();
  const std::vector<int64_t> before = AllRows();
  for (const auto& [control, value] : edits) {
    SCOPED_TRACE(control);
    ClickItem(Form->tvUsers, "admin");
    Click(Form->btEditUser);
    auto* editor = dynamic_cast<TIWEditUserForm*>(Session.ActiveForm());
    ASSERT_NE(editor, nullptr);
    Session.SetValue(editor->FindComponent(control)->Name(), value);
    Click(editor->cbOK);
    EXPECT_EQ(Session.ActiveForm(), editor);  // still open with what was typed
    EXPECT_EQ(editor->ErrorMessage(), refusal);
    EXPECT_EQ(AllRows(), before);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_users WHERE UserName='admin' AND Enabled"), 1);
    Click(editor->btCancel);
  }
  // A change of the full name alone keeps everything the name holds.
  ClickItem(Form->tvUsers, "admin");
  Click(Form->btEditUser);
  auto* editor = dynamic_cast<TIWEditUserForm*>(Session.ActiveForm());
  ASSERT_NE(editor, nullptr);
  Session.SetValue("edFullName", "The Admin");
  Click(editor->cbOK);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_users WHERE FullName='The Admin'"), 1);

  // Once clerk holds it too, admin may be disabled.
  FConnection->ExecSQL("INSERT INTO zam_user_permissions VALUES ('clerk','Administer security')");
  ClickItem(Form->tvUsers, "admin");
  Click(Form->btEditUser);
  editor = dynamic_cast<TIWEditUserForm*>(Session.ActiveForm());
  ASSERT_NE(editor, nullptr);
  Session.SetValue("cbEnabled", "0");
  Click(editor->cbOK);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Db->Manager().HoldersOf("Administer security"), std::vector<std::string>{"clerk"});
}

TEST_F(RemovalCommandsTest, WithoutAGuardedPermissionTheLastHolderCanGo) {
  Open();
  ClickItem(Form->tvUsers, "admin");
  Click(Form->btRemove);
  EXPECT_EQ(Form->ErrorMessage(), "");
  EXPECT_TRUE(Db->Manager().HoldersOf("Administer security").empty());
}

}  // namespace
