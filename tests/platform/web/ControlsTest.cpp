// Posted values of the input controls, and the data-aware controls on a real SQLite table.
#include <gtest/gtest.h>

#include "platform/data/Field.h"
#include "platform/data/SqliteTable.h"
#include "tests/platform/web/WebTestForms.h"

namespace {

TEST(Controls, ElementIdFollowsTheNameThroughRenames) {
  TProbeForm form(nullptr);
  auto* unnamed = new TIWLabel(&form);
  const std::string generated = unnamed->HTMLName();
  EXPECT_EQ(generated.rfind("ZC", 0), 0u) << generated;
  EXPECT_EQ(unnamed->HTMLName(), generated);  // the same id each time
  unnamed->SetName("lbLate");
  EXPECT_EQ(unnamed->HTMLName(), "LBLATE");
  form.lbOut->SetName("lbResult");
  EXPECT_EQ(form.lbOut->HTMLName(), "LBRESULT");
  EXPECT_EQ(form.FindComponent("lbResult"), form.lbOut);
}

TEST(Controls, RadioGroupTakesOnlyItsOwnItemsAndOnlyWhileEditable) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  auto* form = static_cast<TProbeForm*>(s.ActiveForm());
  auto* rg = form->Add<TIWRadioGroup>("rgType");
  rg->Items().SetText("a\nb\nc\n");
  int clicks = 0;
  rg->SetOnClick([&](TObject*) { ++clicks; });
  s.Load();
  const std::pair<const char*, int> posts[] = {{"2", 2}, {"7", 2}, {"-1", 2}, {"x", 2}, {"0", 0}};
  for (const auto& [value, want] : posts) {
    SCOPED_TRACE(value);
    s.SetValue("rgType", value);
    s.Click("rgType");
    EXPECT_EQ(rg->ItemIndex(), want);
  }
  EXPECT_EQ(clicks, 5);
  rg->SetEditable(false);
  s.SetValue("rgType", "1");
  s.Click("rgType");
  EXPECT_EQ(rg->ItemIndex(), 0);
  EXPECT_EQ(clicks, 5);
  rg->SetItemIndex(9);
  EXPECT_EQ(rg->ItemIndex(), -1);
}

TEST(Controls, RadioGroupRawTextIsAStreamedProperty) {
  TIWRadioGroup rg(nullptr);
  ASSERT_TRUE(IsPublishedProp(rg, "RawText"));
  SetOrdProp(rg, "RawText", 1);
  EXPECT_TRUE(rg.RawText());
  EXPECT_FALSE(IsPublishedProp(TIWLabel(nullptr), "Items"));
}

// MaxLength counts what the browser's maxlength counts, UTF-16 code units, so that text the
// browser let through is kept whole and only a forged longer post is cut.
TEST(Controls, EditCutsPostedTextAtMaxLengthInUtf16UnitsOnACharacterBoundary) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  auto* form = static_cast<TProbeForm*>(s.ActiveForm());
  const std::string e = "\xC3\xA9";             // U+00E9: two bytes, one unit
  const std::string euro = "\xE2\x82\xAC";      // U+20AC: three bytes, one unit
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600: four bytes, two units
  const struct {
    const char* Name;
    int MaxLength;
    std::string Posted, Kept;
  } cases[] = {
      {"four units in six bytes fit", 4, "ab" + e + e, "ab" + e + e},
      {"the fifth unit is cut", 4, "ab" + e + e + e, "ab" + e + e},
      {"three-byte characters", 2, euro + euro + euro, euro + euro},
      {"outside the BMP fits in two", 4, "ab" + face, "ab" + face},
      {"outside the BMP is not split", 3, "ab" + face, "ab"},
      {"nothing left of a lone pair", 1, face, ""},
      {"mixed", 5, "a" + face + "b" + face, "a" + face + "b"},
      {"ASCII", 3, "abcd", "abc"},
      {"exactly the limit", 3, "abc", "abc"},
      {"no limit", 0, std::string(300, 'x') + face, std::string(300, 'x') + face},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Name);
    form->edText->SetMaxLength(tc.MaxLength);
    s.KeyUp("edText", tc.Posted);
    EXPECT_EQ(form->edText->Text(), tc.Kept);
  }
  form->edText->SetMaxLength(4);
  s.KeyUp("edText", "ab" + e + e);
  form->edText->SetReadOnly(true);
  s.KeyUp("edText", "zz");
  EXPECT_EQ(form->edText->Text(), "ab" + e + e);
}

TEST(Controls, CheckBoxReadsTheLastPostedValue) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  auto* form = static_cast<TProbeForm*>(s.ActiveForm());
  auto* cb = form->Add<TIWCheckBox>("cbOn");
  s.Load();
  TIWEvent e;
  e.Control = "BTGO";
  e.Kind = "click";
  e.Values = {{"CBON", "0"}, {"CBON", "1"}};
  s.Post(e);
  EXPECT_TRUE(cb->Checked());
  e.Values = {{"CBON", "0"}};
  s.Post(e);
  EXPECT_FALSE(cb->Checked());
}

TEST(Controls, TabSwitchedInTheBrowserIsKeptWithoutResendingThePages) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  auto* form = static_cast<TProbeForm*>(s.ActiveForm());
  auto* tabs = form->Add<TIWTabControl>("tabs");
  auto* p0 = form->Add<TIWTabPage>("p0", tabs);
  auto* p1 = form->Add<TIWTabPage>("p1", tabs);
  auto* p2 = form->Add<TIWTabPage>("p2", tabs);
  p2->SetVisible(false);
  form->btGo->SetParent(p1);
  s.Load();
  EXPECT_EQ(tabs->ActivePage(), 0);
  s.SetValue("tabs", "1");
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_EQ(tabs->ActivePage(), 1);
  EXPECT_FALSE(Contains(a.Body, "TABS")) << a.Body;
  s.SetValue("tabs", "2");  // a hidden page cannot be chosen
  s.Click("btGo");
  EXPECT_EQ(tabs->ActivePage(), 1);
  EXPECT_EQ(tabs->Pages(), (std::vector<TIWTabPage*>{p0, p1, p2}));
}

// A users table in a real SQLite database in memory, opened on its first row.
class DataAware : public ::testing::Test {
 protected:
  DataAware() : s([] { return CreateIWForm<TProbeForm>(); }) {
    s.Load();
    form = static_cast<TProbeForm*>(s.ActiveForm());
    db = new TSqliteConnection(form);  // owned by the form
    db->SetDatabaseName(":memory:");
    db->ExecSQL(
        "CREATE TABLE users (name VARCHAR(40), enabled VARCHAR(5), flag BOOLEAN, n INTEGER);"
        "INSERT INTO users VALUES ('ada', 'true', 1, 0);");
    table = new TSqliteTable(form);  // owned by the form
    table->SetConnection(db);
    table->SetTableName("users");
    table->Open();
    ds = new TDataSource(form);  // owned by the form
    ds->SetDataSet(table);
    edName = form->Add<TIWDBEdit>("edName");
    edName->SetDataSource(ds);
    edName->SetDataField("name");
    cbEnabled = form->Add<TIWDBCheckBox>("cbEnabled");
    cbEnabled->SetDataSource(ds);
    cbEnabled->SetDataField("enabled");
    lbName = form->Add<TIWDBLabel>("lbName");
    lbName->SetDataSource(ds);
    lbName->SetDataField("name");
    s.Load();
  }
  TIWTestSession s;
  TProbeForm* form;
  TSqliteConnection* db;
  TSqliteTable* table;
  TDataSource* ds;
  TIWDBEdit* edName;
  TIWDBCheckBox* cbEnabled;
  TIWDBLabel* lbName;
};

TEST_F(DataAware, ShowsTheCurrentRecord) {
  EXPECT_TRUE(Contains(s.Page(), "name=\"EDNAME\" type=\"text\" value=\"ada\""));
  EXPECT_TRUE(Contains(s.Page(), ">ada</span>"));
  EXPECT_TRUE(cbEnabled->Checked());
}

TEST_F(DataAware, PostedValuesGoIntoTheRecordInEditMode) {
  table->Edit();
  s.SetValue("edName", "grace");
  s.SetValue("cbEnabled", "0");
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_EQ(table->FieldByName("name")->AsString(), "grace");
  EXPECT_EQ(table->FieldByName("enabled")->AsString(), "false");
  // The label follows the record; the entry the browser typed in is not sent back.
  EXPECT_TRUE(Contains(a.Body, "id=\"LBNAME\""));
  EXPECT_FALSE(Contains(a.Body, "id=\"EDNAME\""));
  table->Post();
  EXPECT_EQ(db->Query("SELECT name, enabled FROM users")[0][0].AsString(), "grace");
}

TEST_F(DataAware, AutoEditableDecidesWhetherABrowsingDatasetIsEdited) {
  edName->SetAutoEditable(false);
  s.Load();
  s.SetValue("edName", "ignored");
  s.Click("btGo");
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->FieldByName("name")->AsString(), "ada");

  edName->SetNonEditableAsLabel(true);
  s.Load();
  EXPECT_FALSE(Contains(s.Page(), "name=\"EDNAME\""));
  EXPECT_TRUE(Contains(s.Page(), "class=\"zam-edit-label\">ada<"));

  edName->SetAutoEditable(true);
  edName->SetNonEditableAsLabel(false);
  s.Load();
  s.SetValue("edName", "edited");
  s.Click("btGo");
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(table->FieldByName("name")->AsString(), "edited");
}

TEST_F(DataAware, CheckBoxWritesByFieldType) {
  cbEnabled->SetDataField("flag");
  table->Edit();
  cbEnabled->SetChecked(false);
  EXPECT_FALSE(table->FieldByName("flag")->AsBoolean());
  cbEnabled->SetDataField("n");
  cbEnabled->SetChecked(true);
  EXPECT_EQ(table->FieldByName("n")->AsInteger(), 1);
  cbEnabled->SetDataField("enabled");
  table->FieldByName("enabled")->SetAsString("T");
  EXPECT_TRUE(cbEnabled->Checked());
  table->FieldByName("enabled")->SetAsString("false");
  EXPECT_FALSE(cbEnabled->Checked());
}

TEST_F(DataAware, UnboundEntryKeepsItsOwnText) {
  auto* plain = form->Add<TIWDBEdit>("edPlain");
  plain->SetPasswordPrompt(true);
  plain->SetText("x");
  EXPECT_EQ(plain->Text(), "x");
  s.Load();
  s.KeyUp("edPlain", "typed");
  EXPECT_EQ(plain->Text(), "typed");
}

}  // namespace

namespace {

TEST(Controls, AMaskedEntryEmptiedByTheServerIsSentAgainEmpty) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  auto* form = static_cast<TProbeForm*>(s.ActiveForm());
  auto* secret = form->Add<TIWEdit>("edSecret", form->rgBox);
  secret->SetPasswordPrompt(true);
  s.Load();
  // Typed and kept: the browser shows what it typed, nothing is sent back.
  s.SetValue("EDSECRET", "typed");
  EXPECT_EQ(s.Click("BTGO").Body.find("EDSECRET"), std::string::npos);
  // Emptied by the handler: the element comes back, still without any text.
  form->btGo->SetOnClick([&](TObject*) { secret->SetText(""); });
  const std::string body = s.Click("BTGO").Body;
  EXPECT_NE(body.find("id=\"EDSECRET\""), std::string::npos);
  EXPECT_EQ(body.find("typed"), std::string::npos);
  // An entry that was empty already is not sent again.
  s.SetValue("EDSECRET", "");
  EXPECT_EQ(s.Click("BTGO").Body.find("EDSECRET"), std::string::npos);
}

}  // namespace
