// Malformed form files are refused with a message naming what and where, and leave the root
// as it was; form files on disk are replaced atomically.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestComponents.h"
#include "platform/rtl/Streaming.h"

using namespace testrtl;
using json = nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

// A file for the sample root TTestForm "Form1" holding the given component entries.
std::string WithComponents(const std::string& entries) {
  return R"({"class": "TTestForm", "name": "Form1", "components": [)" + entries + "]}";
}

std::string OneControl(const std::string& properties) {
  return WithComponents(R"({"class": "TTestControl", "name": "edA", "properties": )" + properties +
                        "}");
}

TEST(StreamingErrors, MalformedFilesAreRefusedAndTheRootIsKept) {
  struct Case {
    std::string file;
    const char* message;
  } cases[] = {
      {"[]", "form file: expected an object, found an array"},
      {"{}", "class: missing"},
      {R"({"class": "TOtherForm"})", "class: the file holds a TOtherForm, not a TTestForm"},
      {R"({"class": "TTestForm", "extra": 1})", "extra: unknown key"},
      {R"({"class": "TTestForm", "properties": {"Caption": 5}})",
       "properties.Caption: expected a string, found an integer"},
      {R"({"class": "TTestForm", "properties": {"Colour": 5}})",
       "properties.Colour: unknown property of TTestForm"},
      {R"({"class": "TTestForm", "properties": {"ActiveControl": "Form1"}})",
       "properties.ActiveControl: Form1 is a TTestForm, not a TTestControl"},
      {R"({"class": "TTestForm", "properties": {"OnShow": "TakesInt"}})",
       "properties.OnShow: method TakesInt does not fit the event OnShow"},
      {R"({"class": "TTestForm", "components": {}})",
       "components: expected an array, found an object"},
      {WithComponents(R"("edA")"), "components[0]: expected an object, found a string"},
      {WithComponents(R"({"class": "TTestControl"})"), "components[0].name: missing"},
      {WithComponents(R"({"class": "TTestControl", "name": 5})"),
       "components[0].name: expected a string, found an integer"},
      {WithComponents(R"({"class": "TTestControl", "name": "1x"})"),
       "components[0].name: '1x' is not a valid component name"},
      {WithComponents(R"({"class": "TTestControl", "name": "edA", "properties": []})"),
       "components[0].properties: expected an object, found an array"},
      {WithComponents(R"({"class": "TTestControl", "name": "edA"},
                         {"class": "TNope", "name": "x"})"),
       "components[1].class: unknown class TNope"},
      {WithComponents(R"({"class": "TTestPanel", "name": "btOK"})"),
       "components[0].class: btOK is a TTestControl, not a TTestPanel"},
      {WithComponents(R"({"class": "TTestControl", "name": "edA"},
                         {"class": "TTestControl", "name": "EDA"})"),
       "components[1].name: a component named EDA comes twice"},
      {WithComponents(R"({"class": "TTestControl", "name": "edA"},
                         {"class": "TTestControl", "name": "edB"},
                         {"class": "TTestControl", "name": "edC", "properties": {"Enabled": "no"}})"),
       "components[2].properties.Enabled: expected a boolean, found a string"},
      {OneControl(R"({"Name": "other"})"),
       "components[0].properties.Name: a component's name is its entry's \"name\""},
      {OneControl(R"({"Width": 1.5})"),
       "components[0].properties.Width: expected an integer, found a number"},
      {OneControl(R"({"Width": 18446744073709551615})"),
       "components[0].properties.Width: integer out of range"},
      {OneControl(R"({"Ratio": "half"})"),
       "components[0].properties.Ratio: expected a number, found a string"},
      {OneControl(R"({"Kind": "tkHuge"})"),
       "components[0].properties.Kind: unknown value 'tkHuge' (expected one of tkPlain, "
       "tkDefault, tkCancel)"},
      {OneControl(R"({"Kind": 1})"),
       "components[0].properties.Kind: expected a name, found an integer"},
      {OneControl(R"({"Link": "Nobody"})"),
       "components[0].properties.Link: unresolved reference Nobody"},
      {OneControl(R"({"Link": "pnX.Inner"})"),
       "components[0].properties.Link: unresolved reference pnX.Inner"},
      {OneControl(R"({"Link": null})"),
       "components[0].properties.Link: expected a component name, found null"},
      {OneControl(R"({"OnClick": "Nope"})"),
       "components[0].properties.OnClick: unknown method Nope of TTestForm"},
      {OneControl(R"({"OnClick": "TakesInt"})"),
       "components[0].properties.OnClick: method TakesInt does not fit the event OnClick"},
      {OneControl(R"({"Items": {}})"),
       "components[0].properties.Items: expected an array, found an object"},
      {OneControl(R"({"Items": [{"Caption": "a"}, {"Colour": 1}]})"),
       "components[0].properties.Items[1].Colour: unknown property of TTestItem"},
      {OneControl(R"({"Items": [1]})"),
       "components[0].properties.Items[0]: expected an object, found an integer"},
      {OneControl(R"({"Items": [{"Target": "Form1"}]})"),
       "components[0].properties.Items[0].Target: Form1 is a TTestForm, not a TTestControl"},
      {OneControl(R"({"Lines": ["a", 1]})"),
       "components[0].properties.Lines[1]: expected a string, found an integer"},
      {OneControl(R"({"Font": {"Size": "big"}})"),
       "components[0].properties.Font.Size: expected an integer, found a string"},
      // Refused by the setter of a component the read created.
      {OneControl(R"({"Width": -1})"),
       "components[0].properties.Width: Width must not be negative"},
      // ... and of one the root already had, after others were created.
      {WithComponents(R"({"class": "TTestControl", "name": "edA"},
                         {"class": "TTestControl", "name": "btOK", "properties": {"Width": -1}})"),
       "components[1].properties.Width: Width must not be negative"},
      // Inside a component that the root had, a new one that is wrong.
      {WithComponents(R"({"class": "TTestControl", "name": "btOK", "components": [
                           {"class": "TTestControl", "name": "sub", "properties": {"Nope": 1}}]})"),
       "components[0].components[0].properties.Nope: unknown property of TTestControl"},
      // New components that refer to each other and are bound to events, then a failure.
      {WithComponents(R"({"class": "TTestControl", "name": "edA",
                          "properties": {"Link": "edB", "OnClick": "ButtonClick"}},
                         {"class": "TTestPanel", "name": "edB", "properties": {"Link": "edB.Inner"}},
                         {"class": "TTestControl", "name": "btOK", "properties": {"Link": "edA"}},
                         {"class": "TTestControl", "name": "edC", "properties": {"Link": "Nobody"}})"),
       "components[3].properties.Link: unresolved reference Nobody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TTestForm form;
    form.SetName("Form1");
    const std::string before = WriteComponentToString(form);
    try {
      ReadComponentFromString(c.file, form, TestClasses());
      ADD_FAILURE() << "read";
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(WriteComponentToString(form), before);
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(form.btOK()->ComponentCount(), 0);
    EXPECT_EQ(form.btOK()->Link(), nullptr);
    EXPECT_FALSE(form.HasState(csLoading));
    EXPECT_FALSE(form.btOK()->HasState(csLoading));
    EXPECT_EQ(form.btOK()->LoadedCount(), 0);
  }
}

TEST(StreamingErrors, SyntaxErrorsGiveTheParsersPosition) {
  TTestForm form;
  try {
    ReadComponentFromString("{\n  \"class\": \"TTestForm\",\n  \"name\" \"Form1\"\n}", form,
                            TestClasses());
    ADD_FAILURE() << "read";
  } catch (const EStreamError& e) {
    EXPECT_THAT(e.Message(), StartsWith("line 3, column 16: unexpected string literal"));
    EXPECT_THAT(e.Message(), Not(HasSubstr("json.exception")));
  }
  try {
    ReadComponentFromString("  \n", form, TestClasses());
    ADD_FAILURE() << "read";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "line 2, column 1: the file is empty");
  }
  EXPECT_THROW(ReadComponentFromString("{\"class\": \"\xFF\"}", form, TestClasses()),
               EStreamError);  // not UTF-8
}

TEST(StreamingErrors, NumbersBeyondADoubleAreRefusedInWords) {
  for (const char* number : {"2.5e400", "-1e309"}) {
    SCOPED_TRACE(number);
    TTestForm form;
    try {
      ReadComponentFromString(OneControl(std::string(R"({"Ratio": )") + number + "}"), form,
                              TestClasses());
      ADD_FAILURE() << "read";
    } catch (const EStreamError& e) {
      EXPECT_THAT(e.Message(), HasSubstr("number overflow"));
      EXPECT_THAT(e.Message(), Not(HasSubstr("json.exception")));
    }
    EXPECT_EQ(form.FindComponent("edA"), nullptr);
  }
}

TEST(StreamingErrors, DeeplyNestedFilesAreRefusedWithoutLeaks) {
  json entry = {{"class", "TTestControl"}, {"name", "c"}};
  for (int i = 0; i < 100; ++i)
    entry = {{"class", "TTestControl"}, {"name", "c"}, {"components", json::array({entry})}};
  const json file = {{"class", "TTestForm"}, {"components", json::array({entry})}};
  TTestForm form;
  try {
    ReadComponent(file, form, TestClasses());
    ADD_FAILURE() << "read";
  } catch (const EStreamError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("nested too deeply"));
  }
  EXPECT_EQ(form.ComponentCount(), 1);
}

class FormFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "rtl-forms-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::vector<std::string> Files() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(dir)) r.push_back(e.path().filename().string());
    return r;
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir;
};

TEST_F(FormFiles, SaveReplacesTheFileAndLoadReadsItBack) {
  const std::string path = (dir / "Form1.json").string();
  TTestForm form;
  form.SetName("Form1");
  form.SetCaption("first");
  SaveComponentToFile(form, path);
  form.SetCaption("second");
  form.btOK()->SetEnabled(false);
  SaveComponentToFile(form, path);
  EXPECT_EQ(Files(), std::vector<std::string>{"Form1.json"});  // no temporary left behind
  EXPECT_EQ(Slurp(path), WriteComponentToString(form));

  TTestForm back;
  LoadComponentFromFile(path, back, TestClasses());
  EXPECT_EQ(back.Caption(), "second");
  EXPECT_FALSE(back.btOK()->Enabled());
}

TEST_F(FormFiles, FailedSaveKeepsTheOldFile) {
  const std::string path = (dir / "Form1.json").string();
  TTestForm form;
  SaveComponentToFile(form, path);
  const std::string old = Slurp(path);
  form.SetCaption("bad \xFF byte");  // not UTF-8: cannot be written as JSON
  EXPECT_THROW(SaveComponentToFile(form, path), EStreamError);
  EXPECT_EQ(Slurp(path), old);
  EXPECT_EQ(Files(), std::vector<std::string>{"Form1.json"});

  try {
    SaveComponentToFile(form, (dir / "missing" / "Form1.json").string());
    ADD_FAILURE() << "saved";
  } catch (const EStreamError& e) {
    EXPECT_THAT(e.Message(), StartsWith("Cannot write form file: "));
  }
  form.SetCaption("fine");
  try {
    SaveComponentToFile(form, (dir / "missing" / "Form1.json").string());
    ADD_FAILURE() << "saved";
  } catch (const EStreamError& e) {
    EXPECT_THAT(e.Message(), StartsWith("Cannot create a temporary file for "));
    EXPECT_THAT(e.Message(), HasSubstr("No such file or directory"));
  }
}

TEST_F(FormFiles, LoadErrorsNameTheFile) {
  const std::string missing = (dir / "nope.json").string();
  TTestForm form;
  try {
    LoadComponentFromFile(missing, form, TestClasses());
    ADD_FAILURE() << "loaded";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Cannot open form file " + missing + ": No such file or directory");
  }
  const std::string broken = (dir / "broken.json").string();
  std::ofstream(broken) << "{\"class\": \"TTestForm\",\n \"components\": [{\"class\": 1}]}";
  try {
    LoadComponentFromFile(broken, form, TestClasses());
    ADD_FAILURE() << "loaded";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), broken + ": components[0].class: expected a string, found an integer");
  }
}

}  // namespace

TEST_F(FormFiles, AFileThatMayNotBeWrittenIsLeftAsItWas) {
  const std::string path = (dir / "Form1.json").string();
  TTestForm form;
  form.SetName("Form1");
  SaveComponentToFile(form, path);
  const std::string old = Slurp(path);
  form.SetCaption("changed");
  // The owner's write bit alone decides for its owner; no write bit at all, for root too.
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
        fs::perms::owner_read | fs::perms::group_read}) {
    fs::permissions(path, mode);
    try {
      SaveComponentToFile(form, path);
      ADD_FAILURE() << "saved";
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message(), path + " is read-only");
    }
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(fs::status(path).permissions(), mode);
    EXPECT_EQ(Files(), std::vector<std::string>{"Form1.json"});
  }
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir / "Folder.json");
  try {
    SaveComponentToFile(form, (dir / "Folder.json").string());
    ADD_FAILURE() << "saved";
  } catch (const EStreamError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("Folder.json is a folder, not a form file"));
  }
}

TEST(StreamingErrors, ADesignedRootKeepsAHandlerNotWrittenYetByName) {
  const std::string file = OneControl(R"({"OnClick": "edAClick"})");
  TTestForm designed;
  designed.SetDesigning(true);
  ReadComponentFromString(file, designed, TestClasses());
  TComponent* edA = designed.FindComponent("edA");
  ASSERT_NE(edA, nullptr);
  EXPECT_EQ(edA->EventMethodName("OnClick"), "edAClick");
  TTestForm back;
  back.SetDesigning(true);
  ReadComponentFromString(WriteComponentToString(designed), back, TestClasses());
  ASSERT_NE(back.FindComponent("edA"), nullptr);
  EXPECT_EQ(back.FindComponent("edA")->EventMethodName("OnClick"), "edAClick");
  // A method of the wrong kind stays refused; outside design time an unknown one too.
  TTestForm again;
  again.SetDesigning(true);
  EXPECT_THROW(
      ReadComponentFromString(OneControl(R"({"OnClick": "TakesInt"})"), again, TestClasses()),
      EStreamError);
  TTestForm running;
  EXPECT_THROW(ReadComponentFromString(file, running, TestClasses()), EStreamError);
}

TEST(StreamingErrors, AnErrorsPlaceIsFoundInTheText) {
  const std::string text =
      "{\n"
      "  \"class\": \"TTestForm\", \"name\": \"a\\\"b\",\n"
      "  \"properties\": { \"Items\": [ {\"x\": [1, {\"y\": 2}]}, { \"Name\": \"p\" } ] },\n"
      "  \"components\": [\n"
      "    { \"class\": \"TTestControl\", \"name\": \"edA\" },\n"
      "    { \"class\": \"TNope\", \"name\": \"edB\" }\n"
      "  ]\n"
      "}\n";
  const std::pair<const char*, const char*> cases[] = {
      {"class", "line 2, column 12"},
      {"components[1].class", "line 6, column 16"},
      {"components[0].name", "line 5, column 40"},
      {"properties.Items[1].Name", "line 3, column 62"},
      {"components[2].class", ""},
      {"properties.Nothing", ""},
      {"form file", ""},
      {"components[x]", ""},
  };
  for (auto [where, expected] : cases) EXPECT_EQ(FormFileLocation(text, where), expected) << where;
}

// A form class that adds handlers in code reads the file of the class it derives from: the
// file's events bind to its methods. A file of the derived class is no file of the base.
class TDerivedTestForm : public TTestForm {
 public:
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TDerivedTestForm>("TDerivedTestForm", &TTestForm::StaticClassInfo())
            .Method("DerivedShow", &TDerivedTestForm::DerivedShow)
            .Build();
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void DerivedShow(TObject*) { Clicks.push_back("DerivedShow"); }
};

TEST(StreamingErrors, AFileOfABaseClassReadsIntoADerivedRoot) {
  TDerivedTestForm derived;
  ReadComponentFromString(
      R"({"class": "TTestForm", "name": "Form1", "properties": {"OnShow": "DerivedShow"}})",
      derived, TestClasses());
  ASSERT_TRUE(derived.OnShow());
  derived.OnShow()(&derived);
  EXPECT_EQ(derived.Clicks, std::vector<std::string>{"DerivedShow"});
  EXPECT_EQ(derived.EventMethodName("OnShow"), "DerivedShow");

  TTestForm base;
  try {
    ReadComponentFromString(R"({"class": "TDerivedTestForm"})", base, TestClasses());
    ADD_FAILURE() << "read";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "class: the file holds a TDerivedTestForm, not a TTestForm");
  }
}

TEST(StreamingErrors, ReadingATextSaysTheLineAndColumnOfWhatItRefuses) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\n  \"class\": \"TTestForm\",\n  \"components\": [\n    {\"class\": \"TNope\", "
       "\"name\": \"x\"}\n  ]\n}\n",
       "line 4, column 15: components[0].class: unknown class TNope"},
      {"{\n  \"class\": \"TTestForm\",\n  \"properties\": {\"OnShow\": \"Missing\"}\n}\n",
       "line 3, column 28: properties.OnShow: unknown method Missing of TTestForm"},
      {"{\n  \"class\": \"TTestForm\"\n  \"name\": \"x\"\n}\n",
       "line 3, column 8: unexpected string literal; expected '}'"},
  };
  for (auto [text, expected] : cases) {
    TTestForm form;
    try {
      ReadComponentFromText(text, form, TestClasses());
      ADD_FAILURE() << "read: " << text;
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  }
}
