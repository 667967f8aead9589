// The user and group editors, opened from the security form as its commands open them.
#include <gtest/gtest.h>

#include "core/Password.h"
#include "tests/package/security/SecurityFormFixture.h"

namespace {

using Lines = std::vector<std::string>;

class Editors : public SecurityFormTest {
 protected:
  TIWEditUserForm* AddUser() {
    Click(Form->btAddUser);
    auto* editor = dynamic_cast<TIWEditUserForm*>(Session.ActiveForm());
    EXPECT_NE(editor, nullptr);
    return editor;
  }
  TIWEditUserForm* EditUser(const std::string& name) {
    ClickItem(Form->tvUsers, name);
    Click(Form->btEditUser);
    auto* editor = dynamic_cast<TIWEditUserForm*>(Session.ActiveForm());
    EXPECT_NE(editor, nullptr);
    return editor;
  }
  void Type(TIWControl* control, const std::string& text) {
    Session.SetValue(control->HTMLName(), text);
  }
  std::string StoredPassword(const std::string& user) {
    auto rows = FConnection->Query("SELECT Password FROM zam_users WHERE UserName = ?", {user});
    return rows.empty() ? "<none>" : rows[0][0].AsString();
  }
  Lines Users() { return Column("SELECT UserName FROM zam_users ORDER BY rowid"); }
};

TEST_F(Editors, AddUserWritesDefaultsAndOkPostsReportsAndRebuilds) {
  Seed({"ann"}, {"admins"}, {}, {}, {}, {{"ann", "admins"}});
  Open();
  TIWEditUserForm* editor = AddUser();
  EXPECT_EQ(Db->Users().State(), dsInsert);
  EXPECT_EQ(Form->UserState(), userAdd);
  EXPECT_EQ(editor->lbFormPolicy->Caption(), "Edit User");
  EXPECT_EQ(editor->IWImageFile1->ImageFile().URL(), "/files/user.gif");
  EXPECT_EQ(editor->edPassword->Text(), "");
  EXPECT_TRUE(editor->edPassword->PasswordPrompt());
  EXPECT_EQ(Db->Users().FieldByName("AccessCount")->AsInteger(), 0);
  EXPECT_TRUE(Db->Users().FieldByName("Enabled")->AsBoolean());
  EXPECT_EQ(Db->Users().FieldByName("CreatedDate")->AsDateTime(), Date());
  EXPECT_FALSE(Db->Users().FieldByName("CreatedTime")->IsNull());
  Type(editor->edUserName, "zed");
  Type(editor->edFullName, "Zed Z");
  Click(editor->cbOK);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Users(), (Lines{"ann", "zed"}));
  EXPECT_EQ(StoredPassword("zed"), "");  // both entries empty: column untouched
  EXPECT_EQ(Events, (Lines{"UserAdded:dlg:zed"}));
  EXPECT_EQ(Shape(Form->tvUsers), (Lines{"ann", "zed"}));
  EXPECT_EQ(Shape(Form->tvGroupMembers), (Lines{"admins", "  ann"}));
}

// OK with the two password entries: refused when they differ (exactly) or when the
// manager's password rules refuse what both say, stored as a hash when they agree and pass,
// and the column left alone when both are empty.
struct TPasswordCase {
  const char* Name;
  const char* Password;
  const char* Verify;
  const char* Refusal;  // nullptr: accepted; kPasswordMismatch, or the rules' message
};

class EditorPasswords : public Editors, public ::testing::WithParamInterface<TPasswordCase> {};

TEST_P(EditorPasswords, OkComparesTheEntriesAndStoresOnlyAHash) {
  const TPasswordCase& c = GetParam();
  Db->AddUser("anne", "old secret-Vq8k");
  const std::string before = StoredPassword("anne");
  Open();
  TIWEditUserForm* editor = EditUser("anne");
  EXPECT_EQ(editor->edPassword->Text(), "");
  Type(editor->edPassword, c.Password);
  Type(editor->edVerify, c.Verify);
  const std::string answer = Click(editor->cbOK).Body;
  if (c.Refusal) {
    const bool mismatch = std::string(c.Refusal) == kPasswordMismatch;
    TIWLabel* shown = mismatch ? editor->lbPasswordMismatch : editor->lbPasswordError;
    TIWLabel* hidden = mismatch ? editor->lbPasswordError : editor->lbPasswordMismatch;
    EXPECT_EQ(Session.ActiveForm(), editor);
    EXPECT_TRUE(shown->Visible());
    EXPECT_EQ(shown->Caption(), c.Refusal);
    EXPECT_FALSE(hidden->Visible());
    EXPECT_NE(answer.find(c.Refusal), std::string::npos);
    EXPECT_EQ(Db->Users().State(), dsEdit);
    EXPECT_EQ(StoredPassword("anne"), before);
    EXPECT_TRUE(Events.empty());
    return;
  }
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Events, (Lines{"UserEdited:dlg:anne"}));
  const std::string stored = StoredPassword("anne");
  if (std::string(c.Password).empty()) {
    EXPECT_EQ(stored, before);
  } else {
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(c.Password, stored));
    EXPECT_EQ(stored.find(c.Password), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EditorPasswords,
    ::testing::Values(TPasswordCase{"BothEmptyKeepsStored", "", "", nullptr},
                      TPasswordCase{"SameReplaces", "n3w p\xc3\xa4ss-Vq8kLm",
                                    "n3w p\xc3\xa4ss-Vq8kLm", nullptr},
                      TPasswordCase{"VerifyEmpty", "secret", "", kPasswordMismatch},
                      TPasswordCase{"PasswordEmpty", "", "secret", kPasswordMismatch},
                      TPasswordCase{"CaseDiffers", "Secret", "secret", kPasswordMismatch},
                      TPasswordCase{"TrailingSpace", "secret", "secret ", kPasswordMismatch},
                      TPasswordCase{"OneCharacter", "a", "a", "Use at least 12 characters."},
                      TPasswordCase{"ElevenCharacters", "Vq8k-Lm4-Rw", "Vq8k-Lm4-Rw",
                                    "Use at least 12 characters."},
                      TPasswordCase{"DictionaryWord", "Understanding", "Understanding",
                                    "This password is based on a dictionary word; choose another."},
                      TPasswordCase{"UserNameInside", "ENNA-zq8Lm4vR2t", "ENNA-zq8Lm4vR2t",
                                    "This password is too close to the user name."}),
    [](const auto& info) { return std::string(info.param.Name); });

// A new user's password is judged against the name typed for it, and a refusal keeps the
// appended record for a better password; a host's lower minimum is what the editor asks for.
TEST_F(Editors, AddUserJudgesThePasswordAgainstTheNewNameAndTheHostsRules) {
  Seed({"ann"}, {}, {});
  Open();
  TIWEditUserForm* editor = AddUser();
  Type(editor->edUserName, "zelda");
  for (const char* refused : {"a", "Zelda-Qz7w-2026"}) {
    SCOPED_TRACE(refused);
    Type(editor->edPassword, refused);
    Type(editor->edVerify, refused);
    Click(editor->cbOK);
    EXPECT_EQ(Session.ActiveForm(), editor);
    EXPECT_TRUE(editor->lbPasswordError->Visible());
    EXPECT_EQ(Db->Users().State(), dsInsert);
    EXPECT_EQ(Users(), (Lines{"ann"}));
    EXPECT_TRUE(Events.empty());
  }
  EXPECT_EQ(editor->lbPasswordError->Caption(), "This password is too close to the user name.");
  Db->Manager().SetPasswordRules({.MinLength = 8});
  Type(editor->edPassword, "Qz7-w4p");
  Type(editor->edVerify, "Qz7-w4p");
  Click(editor->cbOK);
  EXPECT_EQ(editor->lbPasswordError->Caption(), "Use at least 8 characters.");
  Type(editor->edPassword, "Qz7-w4pk");
  Type(editor->edVerify, "Qz7-w4pk");
  Click(editor->cbOK);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Users(), (Lines{"ann", "zelda"}));
  EXPECT_TRUE(VerifyPassword("Qz7-w4pk", StoredPassword("zelda")));
  EXPECT_EQ(Events, (Lines{"UserAdded:dlg:zelda"}));
}

TEST_F(Editors, RenamingReportsTheNewName) {
  Seed({"ann"}, {}, {});
  Open();
  TIWEditUserForm* editor = EditUser("ann");
  Type(editor->edUserName, "anna");
  Click(editor->cbOK);
  EXPECT_EQ(Events, (Lines{"UserEdited:dlg:anna"}));
  EXPECT_EQ(Users(), (Lines{"anna"}));
  EXPECT_EQ(Shape(Form->tvUserMembers), (Lines{"anna"}));
}

TEST_F(Editors, CancelAfterAddLeavesNoRecordAndNoRebuild) {
  Seed({"ann"}, {}, {});
  Open();
  ClickItem(Form->tvUsers, "ann");
  TIWTreeViewItem* before = Form->tvUsers->Items()[0];
  TIWEditUserForm* editor = AddUser();
  Type(editor->edUserName, "ghost");
  Click(editor->btCancel);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Db->Users().State(), dsBrowse);
  EXPECT_EQ(Users(), (Lines{"ann"}));
  EXPECT_EQ(Form->tvUsers->Items()[0], before);  // the same item: nothing was rebuilt
  EXPECT_TRUE(Events.empty());
  EXPECT_EQ(Form->UserState(), userAdd);  // kept after a cancel
}

TEST_F(Editors, ADuplicateNameIsShownBesideItAndTheEditorStaysInInsertMode) {
  Seed({"ann"}, {}, {});
  Open();
  TIWEditUserForm* editor = AddUser();
  Type(editor->edUserName, "ann");
  ::testing::internal::CaptureStderr();
  const std::string page = Click(editor->cbOK).Body;
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Session.ActiveForm(), editor);
  EXPECT_TRUE(editor->lbUserNameError->Visible());
  EXPECT_EQ(editor->lbUserNameError->Caption(), "A user named ann already exists.");
  EXPECT_EQ(editor->ErrorMessage(), "");
  EXPECT_NE(page.find("A user named ann already exists."), std::string::npos);
  EXPECT_EQ(page.find("UNIQUE"), std::string::npos);
  EXPECT_EQ(page.find("zam_users"), std::string::npos);
  EXPECT_NE(log.find("UNIQUE constraint failed: zam_users.UserName"), std::string::npos) << log;
  EXPECT_EQ(Db->Users().State(), dsInsert);
  EXPECT_TRUE(Events.empty());
  // Corrected, it goes through.
  Type(editor->edUserName, "ann2");
  Click(editor->cbOK);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Users(), (Lines{"ann", "ann2"}));
  EXPECT_EQ(Events, (Lines{"UserAdded:dlg:ann2"}));
}

TEST_F(Editors, TheSecondOfTwoAdministratorsGetsTheConcurrencyError) {
  Seed({"ann"}, {}, {});
  Open();
  TIWEditUserForm* editor = EditUser("ann");
  // Another administrator's session, with its own dataset on the same table, saves first.
  TSqliteTable other(nullptr);
  other.SetConnection(FConnection);
  other.SetTableName("zam_users");
  other.Open();
  ASSERT_TRUE(other.Locate("UserName", TVariant("ann")));
  other.Edit();
  other.FieldByName("FullName")->SetAsString("First Admin");
  other.Post();
  Type(editor->edFullName, "Second Admin");
  Click(editor->cbOK);
  EXPECT_EQ(Session.ActiveForm(), editor);
  EXPECT_EQ(editor->ErrorMessage(), "Record changed by another user");
  EXPECT_EQ(Db->Users().State(), dsEdit);
  EXPECT_EQ(Column("SELECT FullName FROM zam_users"), (Lines{"First Admin"}));
  Click(editor->btCancel);
  EXPECT_EQ(Session.ActiveForm(), Form);
}

TEST_F(Editors, EnabledDefaultFollowsTheColumnType) {
  struct TCase {
    const char* Type;
    const char* Expected;  // the stored text, "NULL" when nothing was written
  };
  int n = 0;
  for (const TCase& c :
       {TCase{"SMALLINT", "NULL"}, TCase{"NVARCHAR(5)", "T"}, TCase{"VARCHAR(5)", "T"},
        TCase{"INTEGER", "1"}, TCase{"BOOLEAN", "1"}, TCase{"REAL", "NULL"}}) {
    SCOPED_TRACE(c.Type);
    const std::string table = "host_users_" + std::to_string(n++);
    FConnection->ExecSQL("CREATE TABLE " + table +
                         " (login TEXT UNIQUE NOT NULL, Password TEXT, active " + c.Type + ")");
    auto* users = new TSqliteTable(FRoot.get());
    users->SetConnection(FConnection);
    users->SetTableName(table);
    users->Open();
    auto* source = new TDataSource(FRoot.get());
    source->SetDataSet(users);
    TzamUserBindary& b = *Db->Manager().UserBindary();
    b.SetDataSource(source);
    b.SetUserNameField("login");
    b.SetEnabledField("active");
    b.SetAccessCountField("");  // empty: not written, and the table has no such column
    b.SetCreatedDateField("");
    b.SetCreatedTimeField("nope");  // names no column: skipped
    b.SetFullNameField("");
    b.SetLastAccessField("");
    Dlg->Execute();
    Form = dynamic_cast<TIWSecDlgForm*>(Session.ActiveForm());
    Session.Load();
    TIWEditUserForm* editor = AddUser();
    ASSERT_NE(editor, nullptr);
    Type(editor->edUserName, "u");
    Click(editor->cbOK);
    ASSERT_EQ(Session.ActiveForm(), Form) << editor->ErrorMessage();
    auto rows = FConnection->Query("SELECT quote(active) FROM " + table);
    ASSERT_EQ(rows.size(), 1u);
    std::string got = rows[0][0].AsString();
    if (got.size() >= 2 && got.front() == '\'') got = got.substr(1, got.size() - 2);
    EXPECT_EQ(got, c.Expected);
    Click(Form->btClose);
  }
}

TEST_F(Editors, GroupEditorAddsEditsAndCancels) {
  Seed({}, {"admins"}, {});
  Open();
  Click(Form->btAddGroup);
  auto* editor = dynamic_cast<TIWEditGroupForm*>(Session.ActiveForm());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->lbFormPolicy->Caption(), "Edit Group");
  EXPECT_EQ(editor->IWImageFile1->ImageFile().URL(), "/files/groups.gif");
  EXPECT_EQ(Db->Groups().State(), dsInsert);
  Session.SetValue(editor->edGroupName->HTMLName(), "ops & <dev>");
  Session.SetValue(editor->edGroupDescription->HTMLName(), "on call");
  Click(editor->cbOK);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Shape(Form->tvGroups), (Lines{"admins", "ops & <dev>"}));
  EXPECT_EQ(Column("SELECT Description FROM zam_groups WHERE GroupName = 'ops & <dev>'"),
            (Lines{"on call"}));

  ClickItem(Form->tvGroups, "admins");
  Click(Form->btEditGroup);
  editor = dynamic_cast<TIWEditGroupForm*>(Session.ActiveForm());
  ASSERT_NE(editor, nullptr);
  Session.SetValue(editor->edGroupName->HTMLName(), "ops & <dev>");  // taken
  Click(editor->cbOK);
  EXPECT_EQ(Session.ActiveForm(), editor);
  EXPECT_EQ(Db->Groups().State(), dsEdit);
  Click(editor->btCancel);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Column("SELECT GroupName FROM zam_groups ORDER BY rowid"),
            (Lines{"admins", "ops & <dev>"}));
  EXPECT_EQ(Events, (Lines{"GroupAdded:dlg:ops & <dev>"}));
  EXPECT_EQ(Form->GroupState(), groupEdit);
}

}  // namespace
