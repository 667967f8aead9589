// The user and group editors on names the core refuses: the administrator is told why, the
// editor stays open on its record, nothing is stored or reported; a corrected name goes
// through exactly as typed.
#include <gtest/gtest.h>

#include "tests/package/security/SecurityFormFixture.h"

namespace {

using Lines = std::vector<std::string>;

// What a test touches of either editor.
struct TEditorView {
  TIWAppForm* Form = nullptr;
  TIWControl* Name = nullptr;
  TIWButton* Ok = nullptr;
  TIWButton* Cancel = nullptr;
};

class EditorNames : public SecurityFormTest {
 protected:
  // The form's Add, the name typed, OK pressed.
  TEditorView AddAndSubmit(TIWButton* add, const std::string& name) {
    Click(add);
    TEditorView v;
    if (auto* u = dynamic_cast<TIWEditUserForm*>(Session.ActiveForm()))
      v = {u, u->edUserName, u->cbOK, u->btCancel};
    else if (auto* g = dynamic_cast<TIWEditGroupForm*>(Session.ActiveForm()))
      v = {g, g->edGroupName, g->cbOK, g->btCancel};
    EXPECT_NE(v.Form, nullptr) << "no editor opened";
    if (!v.Form) return v;
    Session.SetValue(v.Name->HTMLName(), name);
    Click(v.Ok);
    return v;
  }
};

TEST_F(EditorNames, ABlankOrControlCharacterNameIsRefusedInTheEditorUntilCorrected) {
  struct TEditorCase {
    const char* Kind;
    TIWButton* TIWSecDlgForm::*Add;
    const char* Table;
    const char* Column;
    const char* Event;
    TDataSet& (TzamSecurityDatabase::*DataSet)() const;
  };
  const TEditorCase editors[] = {
      {"user", &TIWSecDlgForm::btAddUser, "zam_users", "UserName", "UserAdded",
       &TzamSecurityDatabase::Users},
      {"group", &TIWSecDlgForm::btAddGroup, "zam_groups", "GroupName", "GroupAdded",
       &TzamSecurityDatabase::Groups},
  };
  struct TNameCase {
    const char* Label;
    const char* Typed;
    const char* Message;
  };
  const TNameCase names[] = {
      {"nothing typed", "", "must not be empty or only spaces."},
      {"only spaces", "   ", "must not be empty or only spaces."},
      {"a tab", "ann\tlee", "must not contain control characters."},
      {"a line break", "ann\nlee", "must not contain control characters."},
  };
  Open();
  for (const TEditorCase& e : editors) {
    SCOPED_TRACE(e.Kind);
    TDataSet& table = ((*Db).*e.DataSet)();
    for (const TNameCase& n : names) {
      SCOPED_TRACE(n.Label);
      const TEditorView editor = AddAndSubmit(Form->*e.Add, n.Typed);
      ASSERT_NE(editor.Form, nullptr);
      ASSERT_EQ(Session.ActiveForm(), editor.Form);
      EXPECT_EQ(editor.Form->ErrorMessage(), std::string("A ") + e.Kind + " name " + n.Message);
      EXPECT_EQ(table.State(), dsInsert);
      EXPECT_TRUE(Events.empty());
      Click(editor.Cancel);
      ASSERT_EQ(Session.ActiveForm(), Form);
    }
    EXPECT_EQ(Column(std::string("SELECT COUNT(*) FROM ") + e.Table), (Lines{"0"}));

    // Corrected in the same editor, the name is stored as typed, markup and quotes included.
    const std::string name = "<i>O'Brien</i> \"x\"";
    const TEditorView editor = AddAndSubmit(Form->*e.Add, "  ");
    ASSERT_EQ(Session.ActiveForm(), editor.Form);
    Session.SetValue(editor.Name->HTMLName(), name);
    Click(editor.Ok);
    EXPECT_EQ(Session.ActiveForm(), Form);
    EXPECT_EQ(Column(std::string("SELECT ") + e.Column + " FROM " + e.Table), (Lines{name}));
    EXPECT_EQ(Events, (Lines{std::string(e.Event) + ":dlg:" + name}));
    Events.clear();
  }
  Session.Load();
  EXPECT_EQ(Session.Page().find("<i>O'Brien</i>"), std::string::npos)
      << "a name is shown as text, never as markup";
}

}  // namespace
