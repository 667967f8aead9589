// The design-time host as a developer lives in it: the built program on sample form files,
// each change loaded, made, saved and loaded again.
#include <sys/stat.h>

#include "DesignerProgram.h"
#include "core/Schema.h"
#include "platform/data/SqliteConnection.h"

namespace designer_test {
namespace {

using nlohmann::json;

class DesignerHost : public DesignerProgram {
 protected:
  // A dialog-model form with a label and two buttons.
  void NewForm(const std::string& file = "Form1.json") {
    Ok("new '" + file + "'");
    Ok("'" + file + "' add TLabel");
    Ok("'" + file + "' add TButton");
    Ok("'" + file + "' add TButton");
  }

  // A copy of a shipped sample form, its database made with the security tables and named
  // by an absolute path.
  void CopySample(const std::string& from, const std::string& to) {
    fs::copy_file(fs::path(ZAM_SOURCE_DIR) / from, dir / to);
    TSqliteConnection db(nullptr);
    db.SetDatabaseName((dir / "security.db").string());
    UpgradeSecuritySchema(db);
    db.ExecSQL("INSERT INTO zam_users (UserName, FullName) VALUES ('alice', 'Alice A')");
    db.Close();
    Ok("'" + to + "' set dbSecurity DatabaseName '" + (dir / "security.db").string() + "'");
  }

  std::vector<std::string> Rows(const std::string& sql) {
    TSqliteConnection db(nullptr);
    db.SetDatabaseName((dir / "security.db").string());
    std::vector<std::string> r;
    for (const auto& row : db.Query(sql)) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) {
        if (i) line += '|';
        line += row[i].AsString();
      }
      r.push_back(line);
    }
    return r;
  }
};

TEST_F(DesignerHost, AHandlerNotWrittenYetIsKeptByNameThroughLoadAndSave) {
  NewForm();
  Result dbl = Ok("Form1.json dblclick Label1");  // as double-click in the IDE: Label1Click
  EXPECT_EQ(Entry(Json("Form1.json"), "Label1")["properties"]["OnClick"], "Label1Click");
  Ok("Form1.json set Button1 OnClick Button1Pressed");
  Result props = Ok("Form1.json props Label1");  // the next start opens it
  EXPECT_NE(props.out.find("Label1Click (not written yet)"), std::string::npos) << props.out;
  Ok("Form1.json set Label1 Caption Name");
  const json form = Json("Form1.json");
  EXPECT_EQ(Entry(form, "Label1")["properties"]["OnClick"], "Label1Click");
  EXPECT_EQ(Entry(form, "Button1")["properties"]["OnClick"], "Button1Pressed");
  ExpectReopensUnchanged("Form1.json");
  // A name that is no method name is refused when set, and the file keeps what it had.
  const std::string before = ReadFile(dir / "Form1.json");
  Result bad = Run("Form1.json set Label1 OnClick 'not a name'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("'not a name' is not a valid method name"), std::string::npos) << bad.out;
  EXPECT_EQ(ReadFile(dir / "Form1.json"), before);
}

TEST_F(DesignerHost, AFileThatMayNotBeWrittenIsRefusedAndLeftByteForByte) {
  NewForm();
  const std::string before = ReadFile(dir / "Form1.json");
  const std::pair<fs::perms, const char*> modes[] = {
      {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, "0444"},
      {fs::perms::owner_read | fs::perms::group_read, "0440"},
  };
  for (const auto& [mode, label] : modes) {
    SCOPED_TRACE(label);
    fs::permissions(dir / "Form1.json", mode);
    const struct {
      const char* args;
      const char* input;
    } cases[] = {{"Form1.json set Label1 Caption Changed", ""},
                 {"Form1.json", "set Label1 Caption Changed\nsave\nquit\nno\n"},
                 {"Form1.json", "set Label1 Caption Changed\nquit\nyes\nquit\nno\n"}};
    for (const auto& c : cases) {
      Result r = Run(c.args, c.input);
      EXPECT_NE(r.out.find("Form1.json is read-only"), std::string::npos) << r.out;
      if (*c.input == '\0') {
        EXPECT_EQ(r.status, 1);
      }
      EXPECT_EQ(ReadFile(dir / "Form1.json"), before);
      EXPECT_EQ(fs::status(dir / "Form1.json").permissions(), mode);
      EXPECT_EQ(Files(), std::vector<std::string>{"Form1.json"});  // no temporary left
    }
  }
}

TEST_F(DesignerHost, TheDemosOrderFormOpensAndItsPoliciesAreDesigned) {
  CopySample("apps/demo/OrderForm.json", "OrderForm.json");
  Result list = Ok("OrderForm.json components");
  EXPECT_NE(list.out.find("frmOrder (TIWAppForm)"), std::string::npos) << list.out;
  for (const char* row : {"btSave                  TIWButton", "edCustomer              TIWEdit",
                          "cbPriority              TIWCheckBox",
                          "FormPolicy1             TzamFormPolicy  [1 verb(s)]",
                          "zamIWFormPolicyDlg1     TzamIWFormPolicyDlg"})
    EXPECT_NE(list.out.find(row), std::string::npos) << row << "\n" << list.out;
  Result r = Ok("OrderForm.json verb FormPolicy1 0",
                "set edPolicyName CanSave\n"
                "click btAddPolicy\n"
                "choose cbPolicyType Enable/Disable\n"
                "select tvComponents TIWButton/btSave\n"
                "click btAddComp\n"
                "select tvComponents TIWEdit/edAmount\n"
                "click btAddComp\n"
                "click btOK\n");
  EXPECT_NE(r.out.find("TIWButton"), std::string::npos) << r.out;
  const json policies = Entry(Json("OrderForm.json"), "FormPolicy1")["properties"]["Policies"];
  ASSERT_EQ(policies.size(), 1u) << policies;
  EXPECT_EQ(policies[0]["Name"], "CanSave");
  EXPECT_EQ(policies[0]["Components"], (json{"btSave", "edAmount"}));
  EXPECT_EQ(Rows("SELECT PermissionName, Item, FormName FROM zam_permissions"),
            std::vector<std::string>{"CanSave|btSave,edAmount|frmOrder"});
  ExpectReopensUnchanged("OrderForm.json");
  // The handlers of the demo's code are kept by name.
  EXPECT_EQ(Entry(Json("OrderForm.json"), "btSave")["properties"]["OnClick"], "btSaveClick");
  // The tables the editor opened are closed again: the demo, reading the file, opens none.
  const std::string text = ReadFile(dir / "OrderForm.json");
  EXPECT_EQ(text.find("\"Active\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"Connected\""), std::string::npos) << text;
  // Opened on purpose, a table stays open.
  Ok("OrderForm.json set tbUsers Active True");
  EXPECT_EQ(Entry(Json("OrderForm.json"), "tbUsers")["properties"]["Active"], true);
}

TEST_F(DesignerHost, ADatabaseThatCannotBeOpenedSaysWhereItWasLookedFor) {
  // As from a fresh clone: the demo has not made its database yet.
  fs::copy_file(fs::path(ZAM_SOURCE_DIR) / "apps/demo/OrderForm.json", dir / "OrderForm.json");
  const std::string before = ReadFile(dir / "OrderForm.json");
  Result r = Run("OrderForm.json verb FormPolicy1 0");
  EXPECT_EQ(r.status, 1);
  for (const std::string& said :
       {std::string("error: Cannot open database 'demo-data/demo.db'"),
        "(dbSecurity's database demo-data/demo.db is looked for in " + fs::canonical(dir).string() +
            ": start the designer in another folder, or set dbSecurity DatabaseName PATH)"})
    EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
  EXPECT_EQ(ReadFile(dir / "OrderForm.json"), before);
}

TEST_F(DesignerHost, ThePaletteListsItsPagesAndDrawsItsBitmaps) {
  Result r = Ok("palette");
  EXPECT_EQ(r.out,
            "package: Norvel IW Security components\n"
            "page Norvel IW Security\n"
            "  1  TzamIWSecurityDlg  bitmap TZAMIWSECURITYDLG 24x24\n"
            "  2  TzamIWFormPolicyDlg  bitmap TZAMIWFORMPOLICYDLG 24x24\n"
            "  3  TzamIWChangePasswordDlg  bitmap TZAMIWCHANGEPASSWORDDLG 24x24\n");
  Ok("palette --png palette.png");
  const std::string png = ReadFile(dir / "palette.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto u32 = [&](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(u32(16), 6 + 6 + 3 * 32u);  // three buttons of 30 pixels and their gaps
  EXPECT_EQ(u32(20), 6 + 14 + 30 + 6u);
}

TEST_F(DesignerHost, ComponentsArePlacedNamedAsTheIdeWouldAndRemoved) {
  CopySample("apps/designer/samples/SecurityForm.json", "Form.json");
  Result added = Ok("Form.json add TzamIWSecurityDlg");
  EXPECT_EQ(added.out, "added zamIWSecurityDlg1 (TzamIWSecurityDlg)\nsaved Form.json\n");
  Ok("Form.json add TzamIWSecurityDlg");
  Ok("Form.json add TzamIWChangePasswordDlg dlgPassword");
  Ok("Form.json set zamIWSecurityDlg2 SecurityManager SecurityManager1");
  json form = Json("Form.json");
  EXPECT_EQ(Entry(form, "zamIWSecurityDlg2")["class"], "TzamIWSecurityDlg");
  EXPECT_EQ(Entry(form, "dlgPassword")["class"], "TzamIWChangePasswordDlg");
  Ok("Form.json remove zamIWSecurityDlg1");
  Ok("Form.json remove SecurityManager1");  // whoever referred to it lets go
  form = Json("Form.json");
  EXPECT_TRUE(Entry(form, "zamIWSecurityDlg1").is_null());
  EXPECT_TRUE(Entry(form, "SecurityManager1").is_null());
  EXPECT_FALSE(Entry(form, "zamIWSecurityDlg2")
                   .value("properties", json::object())
                   .contains("SecurityManager"));
  ExpectReopensUnchanged("Form.json");

  const std::string before = ReadFile(dir / "Form.json");
  const std::pair<const char*, const char*> refused[] = {
      {"add TNoSuchThing", "unknown class TNoSuchThing"},
      {"add TIWButton btSecurity", "A component named btSecurity already exists"},
      {"add TIWButton 'no name'", "not a valid component name"},
      {"remove Nobody", "No component named Nobody"},
      {"remove frmSecurity", "The form itself cannot be removed"},
  };
  for (auto [args, message] : refused) {
    Result r = Run(std::string("Form.json ") + args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.out.find(message), std::string::npos) << args << "\n" << r.out;
  }
  EXPECT_EQ(ReadFile(dir / "Form.json"), before);
}

TEST_F(DesignerHost, EditingAValueListShowsTheListAndTakesTheChoiceOrACancel) {
  CopySample("apps/designer/samples/SecurityForm.json", "Form.json");
  Ok("Form.json set tbUsers Active True");  // open, so that it lists its columns
  const std::string prop = "SecurityManager1 UserBindary.FullNameField";
  std::vector<std::string> values;
  std::istringstream lines(Ok("Form.json values " + prop).out);
  for (std::string v; std::getline(lines, v);) values.push_back(v);
  ASSERT_GE(values.size(), 3u);

  const std::string before = ReadFile(dir / "Form.json");
  for (const char* input : {"\n", ""}) {  // an empty line, or no answer at all
    Result r = Ok("Form.json edit " + prop, input);
    EXPECT_NE(r.out.find("   1  " + values[0]), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cancelled"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir / "Form.json"), before);
  }
  Result wrong = Run("Form.json edit " + prop, "99\n");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.out.find("There is no entry 99"), std::string::npos) << wrong.out;
  EXPECT_EQ(ReadFile(dir / "Form.json"), before);

  const std::pair<std::string, std::string> choices[] = {{"3\n", values[2]},
                                                         {"Users." + values[0] + "\n", values[0]}};
  for (const auto& [input, stored] : choices) {
    Ok("Form.json edit " + prop, input);
    EXPECT_EQ(
        Entry(Json("Form.json"), "SecurityManager1")["properties"]["UserBindary"]["FullNameField"],
        stored);
    ExpectReopensUnchanged("Form.json");
  }
}

TEST_F(DesignerHost, NewFormsAndFilesItCannotReadAreToldInPlainWords) {
  Result made = Ok("new Empty.json");
  EXPECT_EQ(Json("Empty.json"), (json{{"class", "TForm"}, {"name", "Form1"}}));
  Ok("new Web.json TIWAppForm");
  EXPECT_EQ(Json("Web.json"), (json{{"class", "TIWAppForm"}, {"name", "IWForm1"}}));
  ExpectReopensUnchanged("Web.json");
  Result again = Run("new Empty.json");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("Empty.json already exists"), std::string::npos) << again.err;

  fs::create_directory(dir / "Folder.json");
  WriteFile(dir / "Broken.json", "{\n  \"class\": \"TForm\",\n  \"name\": \"F\"\n  \"x\": 1\n}\n");
  WriteFile(dir / "Class.json", "{ \"class\": \"TNoSuchForm\", \"name\": \"F\" }");
  WriteFile(dir / "Control.json",
            "{ \"class\": \"TIWAppForm\", \"name\": \"F\", \"components\": [\n"
            "  { \"class\": \"TNoSuchControl\", \"name\": \"c\" } ] }");
  const std::pair<const char*, const char*> cases[] = {
      {"Folder.json", "Cannot read Folder.json: it is a folder, not a form file"},
      {"Broken.json",
       "Cannot read Broken.json: line 4, column 5: unexpected string literal; expected '}'"},
      {"Class.json", "unknown form class TNoSuchForm"},
      {"Control.json", "line 2, column 14: components[0].class: unknown class TNoSuchControl"},
      {"Missing.json", "the file cannot be opened (No such file or directory)"},
      {"new Sample.json TNoSuchForm", "unknown form class TNoSuchForm"},
  };
  for (auto [args, message] : cases) {
    Result r =
        Run(std::string(args) + (std::string(args).rfind("new", 0) == 0 ? "" : " components"));
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find(message), std::string::npos) << args << "\n" << r.err;
    EXPECT_EQ(r.err.find("json.exception"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "Sample.json"));
}

TEST_F(DesignerHost, ASelectionSharesItsPropertiesAndTakesOneValueForAll) {
  NewForm();
  Ok("Form1.json set Button1 Caption OK");
  Result r = Ok("Form1.json",
                "select Button1 Button2\n"
                "props\n"
                "set Caption Same\n"
                "props\n"
                "set Name Both\n"
                "select Label1 Button1\n"
                "props\n"
                "save\n"
                "quit\n");
  const size_t first = r.out.find("2 selected: Button1, Button2");
  ASSERT_NE(first, std::string::npos) << r.out;
  const size_t set = r.out.find("(Button1, Button2).Caption = Same");
  ASSERT_NE(set, std::string::npos) << r.out;
  EXPECT_NE(r.out.substr(first, set - first)
                .find("Caption                                  (values differ)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Caption                                  Same"), set) << r.out;
  EXPECT_NE(r.out.find("Several components cannot share one name"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(first, set - first).find("  Name "), std::string::npos) << r.out;
  // A label and a button share Caption and OnClick, not the button's Default.
  const size_t mixed = r.out.find("2 selected: Label1, Button1");
  ASSERT_NE(mixed, std::string::npos);
  EXPECT_EQ(r.out.find("Default", mixed), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OnClick", mixed), std::string::npos) << r.out;
  const json form = Json("Form1.json");
  EXPECT_EQ(Entry(form, "Button1")["properties"]["Caption"], "Same");
  EXPECT_EQ(Entry(form, "Button2")["properties"]["Caption"], "Same");
  ExpectReopensUnchanged("Form1.json");
}

TEST_F(DesignerHost, ASelectionShowsASubObjectByItsClassAndItsPartsThatDiffer) {
  Ok("new Web.json TIWAppForm");
  Ok("Web.json add TIWButton btA");
  Ok("Web.json add TIWButton btB");
  Ok("Web.json set btA Font.Bold True");
  const std::string out = Ok("Web.json", "select btA btB\nprops\nquit\n").out;
  const std::pair<const char*, const char*> shown[] = {
      {"  Font ", "(TIWFont)"},
      {"  Font.Bold ", "(values differ)"},
      {"  Font.Italic ", "False"},
      {"  ScriptEvents ", "(TIWScriptEvents)"},
  };
  for (auto [prop, value] : shown) {
    const size_t at = out.find(prop);
    ASSERT_NE(at, std::string::npos) << prop << "\n" << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find(std::string(" ") + value + " "), std::string::npos) << line;
  }
}

TEST_F(DesignerHost, ThePromptKeepsChangesUntilSavedAndUndoesTheLast) {
  NewForm();
  const std::string before = ReadFile(dir / "Form1.json");
  const struct {
    const char* input;
    const char* caption;  // Label1's caption in the file afterwards, "" for none
    const char* said;
  } cases[] = {
      {"set Label1 Caption A\nquit\nno\n", "", "Save the changes to Form1.json?"},
      {"set Label1 Caption A\n", "", "The changes to Form1.json were not saved."},
      {"set Label1 Caption A\nquit\nyes\n", "A", "saved Form1.json"},
      {"set Label1 Caption A\nset Label1 Caption B\nundo\nsave\nquit\n", "A", "undone"},
      {"set Label1 Caption A\nundo\nquit\n", "", "undone (the form is as saved)"},
      {"set Label1 Caption A\nquit\ncancel\nset Label1 Caption C\nquit\ny\n", "C", "saved"},
      {"add TLabel\nremove Label1\nundo\nundo\nquit\n", "", "undone"},
      {"undo\nquit\n", "", "Nothing to undo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    WriteFile(dir / "Form1.json", before);
    Result r = Ok("Form1.json", c.input);
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    const json label = Entry(Json("Form1.json"), "Label1");
    EXPECT_EQ(label.value("properties", json::object()).value("Caption", ""), c.caption);
    if (*c.caption == '\0') {
      EXPECT_EQ(ReadFile(dir / "Form1.json"), before);
    }
  }
}

}  // namespace
}  // namespace designer_test
