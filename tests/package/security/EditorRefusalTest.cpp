// What the user and group editors show when the database refuses OK: a taken name beside the
// name entry in the core's words, a database that takes no writes on the form's error line,
// and nothing of the database's own text on the page.
#include <gtest/gtest.h>

#include "platform/data/RefusedWrite.h"
#include "tests/package/security/SecurityFormFixture.h"

namespace {

using Lines = std::vector<std::string>;

class EditorRefusals : public SecurityFormTest {
 protected:
  TIWEditGroupForm* EditGroup(const std::string& name) {
    ClickItem(Form->tvGroups, name);
    Click(Form->btEditGroup);
    auto* editor = dynamic_cast<TIWEditGroupForm*>(Session.ActiveForm());
    EXPECT_NE(editor, nullptr);
    return editor;
  }
  // The page OK answers with, the log it wrote aside.
  std::string ClickOk(TIWButton* ok, std::string* log) {
    ::testing::internal::CaptureStderr();
    std::string page = Click(ok).Body;
    *log = ::testing::internal::GetCapturedStderr();
    return page;
  }
};

TEST_F(EditorRefusals, ATakenGroupNameIsShownBesideItUntilOkGoesThrough) {
  Seed({}, {"admins", "ops & <dev>"}, {});
  Open();
  TIWEditGroupForm* editor = EditGroup("admins");
  Session.SetValue(editor->edGroupName->HTMLName(), "ops & <dev>");
  std::string log;
  const std::string page = ClickOk(editor->cbOK, &log);
  EXPECT_EQ(Session.ActiveForm(), editor);
  EXPECT_EQ(Db->Groups().State(), dsEdit);
  EXPECT_TRUE(editor->lbGroupNameError->Visible());
  EXPECT_FALSE(editor->lbGroupDescriptionError->Visible());
  EXPECT_EQ(editor->lbGroupNameError->Caption(), "A group named ops & <dev> already exists.");
  EXPECT_EQ(editor->ErrorMessage(), "");
  EXPECT_NE(page.find("A group named ops &amp; &lt;dev&gt; already exists."), std::string::npos);
  EXPECT_EQ(page.find("zam_groups"), std::string::npos);
  EXPECT_NE(log.find("UNIQUE constraint failed: zam_groups.GroupName"), std::string::npos) << log;
  EXPECT_TRUE(Events.empty());

  Session.SetValue(editor->edGroupName->HTMLName(), "operators");
  Click(editor->cbOK);  // the editor closes, and is freed
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Column("SELECT GroupName FROM zam_groups ORDER BY rowid"),
            (Lines{"operators", "ops & <dev>"}));
  EXPECT_EQ(Events, (Lines{"GroupEdited:dlg:operators"}));
}

TEST_F(EditorRefusals, ADatabaseThatTakesNoWritesIsTheFormsErrorInPlainWords) {
  Seed({"ann"}, {"admins"}, {});
  Open();
  ClickItem(Form->tvUsers, "ann");
  Click(Form->btEditUser);
  auto* users = dynamic_cast<TIWEditUserForm*>(Session.ActiveForm());
  ASSERT_NE(users, nullptr);
  Session.SetValue(users->edFullName->HTMLName(), "Ann A.");
  FConnection->ExecSQL("PRAGMA query_only = ON");  // as a read-only file would
  std::string log;
  const std::string page = ClickOk(users->cbOK, &log);
  EXPECT_EQ(Session.ActiveForm(), users);
  EXPECT_EQ(users->ErrorMessage(), kDatabaseNotWritable);
  EXPECT_FALSE(users->lbUserNameError->Visible());
  EXPECT_NE(page.find(kDatabaseNotWritable), std::string::npos);
  EXPECT_EQ(page.find("readonly"), std::string::npos);
  EXPECT_NE(log.find("attempt to write a readonly database"), std::string::npos) << log;
  EXPECT_EQ(Db->Users().State(), dsEdit);
  EXPECT_TRUE(Events.empty());

  // Once the database takes writes again, the same OK saves what was typed.
  FConnection->ExecSQL("PRAGMA query_only = OFF");
  Click(users->cbOK);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Column("SELECT FullName FROM zam_users"), (Lines{"Ann A."}));
  EXPECT_EQ(Events, (Lines{"UserEdited:dlg:ann"}));
}

}  // namespace
