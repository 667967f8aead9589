// The security launcher's RequiredPermission: Execute refuses without it, and the form it
// opened (with its editors) closes at the first request after it was revoked.
#include <gtest/gtest.h>

#include "tests/package/security/SecurityFormFixture.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kAdminister = "Administer security";
constexpr const char* kClosed =
    ">You no longer have the permission &quot;Administer security&quot;; the form was "
    "closed.</div>";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class RequiredPermission : public SecurityFormTest {
 protected:
  // ann holds the permission twice: by an own grant and through the admins group.
  RequiredPermission() {
    Seed({"ann", "bob"}, {"admins"}, {kAdminister}, {{"ann", kAdminister}},
         {{"admins", kAdminister}}, {{"ann", "admins"}});
    Db->Manager().SetCurrentUser("ann");
    Dlg->SetRequiredPermission(kAdminister);
    Session.Load();  // the host's form, below the security form
  }
  TzamSecurityManager& Sm() { return Db->Manager(); }
  void RevokeAll() {
    ASSERT_TRUE(Sm().UserBindary()->UserPermissions()->RemoveAccess("ann", kAdminister));
    ASSERT_TRUE(Sm().GroupBindary()->GroupMembershipBindary()->RemoveMember("ann", "admins"));
  }
  TIWAppForm* Below() {
    EXPECT_FALSE(Session.App().FormStack().empty());
    return Session.App().FormStack().front();
  }
  Lines FullNames() {
    return Column("SELECT COALESCE(FullName, '') FROM zam_users ORDER BY rowid");
  }
};

TEST_F(RequiredPermission, ExecuteRefusesWithoutItAndCreatesNothing) {
  Sm().SetCurrentUser("bob");
  const int forms = Session.App().FormCount();
  try {
    Dlg->Execute();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "You do not have the permission \"Administer security\".");
  }
  EXPECT_EQ(Session.App().FormCount(), forms);
  Sm().SetCurrentUser("ann");
  EXPECT_NE(Open(), nullptr);
}

TEST_F(RequiredPermission, FormStaysWhileItIsHeldAndClosesAtTheNextEventOnceRevoked) {
  Open();
  // The own grant goes; the group's still counts.
  ASSERT_TRUE(Sm().UserBindary()->UserPermissions()->RemoveAccess("ann", kAdminister));
  ClickItem(Form->tvUsers, "bob");
  ASSERT_EQ(Session.ActiveForm(), Form);
  ASSERT_NE(Form->tvUsers->Selected(), nullptr);
  EXPECT_EQ(SecItemName(*Form->tvUsers->Selected()), "bob");

  ASSERT_TRUE(Sm().GroupBindary()->GroupMembershipBindary()->RemoveMember("ann", "admins"));
  const int forms = Session.App().FormCount();
  Session.ClickItem(Form->tvUsers->HTMLName(), *Item(Form->tvUsers, "ann"));
  EXPECT_EQ(Session.ActiveForm(), Below());
  EXPECT_EQ(Session.App().FormCount(), forms - 1);
  EXPECT_TRUE(Contains(Session.Page(), kClosed)) << Session.Page();
}

TEST_F(RequiredPermission, EditorOnTopClosesWithTheFormAndItsRecordIsDropped) {
  Open();
  ClickItem(Form->tvUsers, "bob");
  Click(Form->btEditUser);
  auto* editor = dynamic_cast<TIWEditUserForm*>(Session.ActiveForm());
  ASSERT_NE(editor, nullptr);
  // A refused OK leaves the typed full name in the record, still in edit mode.
  Session.SetValue(editor->edFullName->HTMLName(), "Hijacked");
  Session.SetValue(editor->edPassword->HTMLName(), "a");
  Session.SetValue(editor->edVerify->HTMLName(), "b");
  Click(editor->cbOK);
  ASSERT_EQ(Session.ActiveForm(), editor);
  ASSERT_EQ(Db->Users().State(), dsEdit);

  RevokeAll();
  Session.SetValue(editor->edVerify->HTMLName(), "a");
  Click(editor->cbOK);
  EXPECT_EQ(Session.ActiveForm(), Below());
  EXPECT_EQ(Session.App().FormCount(), 1);
  EXPECT_TRUE(Contains(Session.Page(), kClosed));
  EXPECT_EQ(Events, Lines{});
  EXPECT_EQ(Db->Users().State(), dsBrowse);
  // Nothing of the edit reaches the table, not even with the next move of the cursor.
  Db->AddUser("carl", "");
  EXPECT_EQ(FullNames(), (Lines{"", "", ""}));
}

TEST_F(RequiredPermission, GroupEditorOnTopClosesToo) {
  Open();
  Click(Form->btAddGroup);
  auto* editor = dynamic_cast<TIWEditGroupForm*>(Session.ActiveForm());
  ASSERT_NE(editor, nullptr);
  RevokeAll();
  Session.SetValue(editor->edGroupName->HTMLName(), "intruders");
  Click(editor->cbOK);
  EXPECT_EQ(Session.ActiveForm(), Below());
  EXPECT_TRUE(Contains(Session.Page(), kClosed));
  EXPECT_EQ(Db->Groups().State(), dsBrowse);
  EXPECT_EQ(Column("SELECT GroupName FROM zam_groups"), (Lines{"admins"}));
}

}  // namespace
