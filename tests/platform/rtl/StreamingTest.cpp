// Form files: round trips, stored-when rules, reuse of components the root made itself,
// references, events, collections and string lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "TestComponents.h"
#include "platform/rtl/Streaming.h"

using namespace testrtl;
using json = nlohmann::json;
using ::testing::ElementsAre;

namespace {

TTestControl* Make(TComponent* owner, const std::string& name) {
  auto* c = new TTestControl(owner);
  c->SetName(name);
  return c;
}

// Binds an event the way the designer does: by method name, through the root's table.
void BindEvent(TTestForm& form, TComponent& target, const std::string& prop,
               const std::string& method) {
  const TPropInfo* p = target.ClassInfo().FindProperty(prop);
  p->SetEvent(target, form.ClassInfo().FindMethod(method)->Bind(form));
  target.SetEventMethodName(prop, method);
}

// A form using every property kind, nested components and references in all directions.
struct Sample {
  TTestForm form;
  TTestControl* ok;
  TTestPanel* panel;
  TTestControl* edit;
  TTestControl* deep;
  TTestControl* okSub;

  Sample() {
    form.SetName("Form1");
    form.SetCaption("Users");
    ok = form.btOK();
    ok->SetCaption("Save");
    ok->SetEnabled(false);
    ok->SetWidth(80);
    ok->SetRatio(0.25);
    ok->SetKind(tkDefault);
    ok->SetTag(7);
    ok->Font()->SetSize(12);
    ok->Font()->SetFace("Mono");
    panel = new TTestPanel(&form);
    panel->SetName("pnMain");
    panel->Inner()->SetCaption("inside");
    deep = Make(panel, "Deep");
    edit = Make(&form, "edName");
    edit->SetChecked(true);
    edit->Lines()->Add("first line");
    edit->Lines()->Add("with, comma");
    edit->Lines()->Add("");
    okSub = Make(ok, "okSub");
    ok->SetLink(edit);
    edit->SetLink(panel->Inner());
    panel->SetLink(panel);
    form.SetActiveControl(deep);
    TTestItem* a = ok->Items()->Add();
    a->SetCaption("one");
    a->SetCount(2);
    a->SetTarget(okSub);
    TTestItem* b = ok->Items()->Add();
    b->SetVisible(false);
    BindEvent(form, *ok, "OnClick", "ButtonClick");
    BindEvent(form, form, "OnShow", "FormShow");
  }
};

TEST(Streaming, RoundTripGivesTheSameTree) {
  Sample s;
  const json written = WriteComponent(s.form);

  TTestForm back;
  TTestControl* const constructorsOK = back.btOK();
  ReadComponent(written, back, TestClasses());
  EXPECT_EQ(WriteComponent(back), written) << written.dump(2);

  EXPECT_EQ(back.Name(), "Form1");
  EXPECT_EQ(back.Caption(), "Users");
  ASSERT_EQ(back.ComponentCount(), 3);  // btOK reused, not created twice
  EXPECT_EQ(back.btOK(), constructorsOK);
  auto* ok = back.btOK();
  auto* panel = dynamic_cast<TTestPanel*>(back.FindComponent("pnMain"));
  auto* edit = dynamic_cast<TTestControl*>(back.FindComponent("edName"));
  ASSERT_TRUE(panel && edit);
  ASSERT_EQ(panel->ComponentCount(), 2);  // Inner from its constructor, Deep from the file
  auto* deep = dynamic_cast<TTestControl*>(panel->FindComponent("Deep"));
  auto* okSub = dynamic_cast<TTestControl*>(ok->FindComponent("okSub"));
  ASSERT_TRUE(deep && okSub);

  EXPECT_EQ(ok->Caption(), "Save");
  EXPECT_FALSE(ok->Enabled());
  EXPECT_EQ(ok->Width(), 80);
  EXPECT_EQ(ok->Ratio(), 0.25);
  EXPECT_EQ(ok->Kind(), tkDefault);
  EXPECT_EQ(ok->Tag(), 7);
  EXPECT_EQ(ok->Font()->Size(), 12);
  EXPECT_EQ(ok->Font()->Face(), "Mono");
  EXPECT_EQ(panel->Inner()->Caption(), "inside");
  EXPECT_TRUE(edit->Checked());
  EXPECT_EQ(edit->Lines()->Text(), "first line\nwith, comma\n\n");

  // References land on the new tree's components.
  EXPECT_EQ(ok->Link(), edit);
  EXPECT_EQ(edit->Link(), panel->Inner());
  EXPECT_EQ(panel->Link(), panel);
  EXPECT_EQ(back.ActiveControl(), deep);
  ASSERT_EQ(ok->Items()->Count(), 2);
  EXPECT_EQ(ok->Items()->Items(0)->Caption(), "one");
  EXPECT_EQ(ok->Items()->Items(0)->Count(), 2);
  EXPECT_EQ(ok->Items()->Items(0)->Target(), okSub);
  EXPECT_FALSE(ok->Items()->Items(1)->Visible());

  // Events are bound to the form that was read, not the one that was written.
  ASSERT_TRUE(ok->OnClick());
  ok->OnClick()(ok);
  back.OnShow()(&back);
  EXPECT_THAT(back.Clicks, ElementsAre("ButtonClick", "FormShow"));
  EXPECT_TRUE(s.form.Clicks.empty());
  EXPECT_EQ(ok->EventMethodName("OnClick"), "ButtonClick");
}

TEST(Streaming, WritesTheDocumentedForm) {
  TTestForm form;
  form.SetName("Form1");
  TTestControl* ok = form.btOK();
  ok->SetEnabled(false);
  ok->SetKind(tkCancel);
  ok->Lines()->Add("x");
  Make(&form, "edA")->SetLink(ok);
  new TTestControl(&form);  // unnamed: an internal part, not written
  const json expected = json::parse(R"({
    "class": "TTestForm", "name": "Form1",
    "properties": {"Caption": "Initial"},
    "components": [
      {"class": "TTestControl", "name": "btOK",
       "properties": {"Caption": "OK", "Enabled": false, "Kind": "tkCancel", "Lines": ["x"]}},
      {"class": "TTestControl", "name": "edA", "properties": {"Link": "btOK"}}
    ]})");
  EXPECT_EQ(WriteComponent(form), expected) << WriteComponent(form).dump(2);
  EXPECT_EQ(json::parse(WriteComponentToString(form)), expected);
}

TEST(Streaming, StoredWhenRules) {
  // Each row changes one property of btOK and says what its entry's properties become.
  struct Case {
    const char* label;
    std::function<void(TTestControl&)> change;
    const char* properties;
  } cases[] = {
      {"as constructed", [](TTestControl&) {}, R"({"Caption": "OK"})"},
      {"Boolean default True, False", [](TTestControl& c) { c.SetEnabled(false); },
       R"({"Caption": "OK", "Enabled": false})"},
      {"Boolean default True, True again",
       [](TTestControl& c) {
         c.SetEnabled(false);
         c.SetEnabled(true);
       },
       R"({"Caption": "OK"})"},
      {"Boolean default False, True", [](TTestControl& c) { c.SetChecked(true); },
       R"({"Caption": "OK", "Checked": true})"},
      {"string emptied", [](TTestControl& c) { c.SetCaption(""); }, R"({})"},
      {"integer at default", [](TTestControl& c) { c.SetWidth(0); }, R"({"Caption": "OK"})"},
      {"reference cleared", [](TTestControl& c) { c.SetLink(nullptr); }, R"({"Caption": "OK"})"},
      {"event bound in code only", [](TTestControl& c) { c.SetOnClick([](TObject*) {}); },
       R"({"Caption": "OK"})"},
      {"emptied collection", [](TTestControl& c) { c.Items()->Clear(); }, R"({"Caption": "OK"})"},
      {"nested object at defaults", [](TTestControl& c) { c.Font()->SetSize(8); },
       R"({"Caption": "OK"})"},
      {"nested object changed", [](TTestControl& c) { c.Font()->SetFace("Serif"); },
       R"({"Caption": "OK", "Font": {"Face": "Serif"}})"},
      {"collection item at defaults", [](TTestControl& c) { c.Items()->Add(); },
       R"({"Caption": "OK", "Items": [{}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TTestForm form;
    c.change(*form.btOK());
    const json entry = WriteComponent(form)["components"][0];
    EXPECT_EQ(entry.value("properties", json::object()), json::parse(c.properties));
  }
}

TEST(Streaming, EmptiedCaptionComesBackAsItsInitialValue) {
  TTestForm form;
  form.SetCaption("");
  form.btOK()->SetCaption("");
  TTestForm back;
  ReadComponentFromString(WriteComponentToString(form), back, TestClasses());
  EXPECT_EQ(back.Caption(), "Initial");
  EXPECT_EQ(back.btOK()->Caption(), "OK");
}

TEST(Streaming, ReadingAgainReusesEveryComponent) {
  Sample s;
  const json written = WriteComponent(s.form);
  TTestForm back;
  ReadComponent(written, back, TestClasses());
  TComponent* const panel = back.FindComponent("pnMain");
  ReadComponent(written, back, TestClasses());
  EXPECT_EQ(back.ComponentCount(), 3);
  EXPECT_EQ(back.FindComponent("pnMain"), panel);
  EXPECT_EQ(panel->ComponentCount(), 2);
  EXPECT_EQ(back.btOK()->Items()->Count(), 2);  // refilled, not appended to
  EXPECT_EQ(dynamic_cast<TTestControl&>(*back.FindComponent("edName")).Lines()->Count(), 3);
  EXPECT_EQ(WriteComponent(back), written);
}

TEST(Streaming, ComponentsAreLoadingWhileReadAndLoadedOnceAfter) {
  Sample s;
  TTestForm back;
  ReadComponent(WriteComponent(s.form), back, TestClasses());
  for (const char* name : {"btOK", "edName", "pnMain"}) {
    SCOPED_TRACE(name);
    auto* c = dynamic_cast<TTestControl*>(back.FindComponent(name));
    EXPECT_EQ(c->LoadedCount(), 1);
    EXPECT_FALSE(c->HasState(csLoading));
  }
  EXPECT_TRUE(back.btOK()->CaptionSetWhileLoading());
  EXPECT_EQ(dynamic_cast<TTestPanel*>(back.FindComponent("pnMain"))->Inner()->LoadedCount(), 1);
  EXPECT_FALSE(back.HasState(csLoading));
}

TEST(Streaming, ReferenceToTheRootAndRenamedRoot) {
  // The file renames the root and refers to it by its new name.
  TTestForm form;
  const TClassRegistry& classes = TestClasses();
  ReadComponentFromString(R"({"class": "TTestForm", "name": "Renamed",
      "components": [{"class": "TTestPanel", "name": "p", "properties": {"Link": "p.Inner"}}]})",
                          form, classes);
  EXPECT_EQ(form.Name(), "Renamed");
  auto* p = dynamic_cast<TTestPanel*>(form.FindComponent("P"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Link(), p->Inner());
}

TEST(Streaming, ValuesMatchNamesIgnoringCase) {
  TTestForm form;
  ReadComponentFromString(R"({"class": "ttestform", "components": [
      {"class": "ttestcontrol", "name": "BTOK", "properties": {"kind": "TKCANCEL", "onclick": "buttonclick"}},
      {"class": "TTestControl", "name": "x", "properties": {"LINK": "btok"}}]})",
                          form, TestClasses());
  EXPECT_EQ(form.ComponentCount(), 2);
  EXPECT_EQ(form.btOK()->Kind(), tkCancel);
  EXPECT_EQ(form.btOK()->EventMethodName("OnClick"), "ButtonClick");
  EXPECT_EQ(dynamic_cast<TTestControl*>(form.FindComponent("x"))->Link(), form.btOK());
}

TEST(Streaming, WriteRefusesWhatCannotBeReadBack) {
  struct Case {
    const char* label;
    std::function<void(TTestForm&, TComponent& elsewhere)> change;
    const char* message;
  } cases[] = {
      {"reference outside the form",
       [](TTestForm& f, TComponent& elsewhere) { f.btOK()->SetLink(Make(&elsewhere, "Far")); },
       "Form1.btOK.Link: refers to Far, which is not part of the form"},
      {"reference to an unnamed component",
       [](TTestForm& f, TComponent&) { f.btOK()->SetLink(new TTestControl(&f)); },
       "Form1.btOK.Link: refers to a component without a name"},
      {"enum ordinal without a name",
       [](TTestForm& f, TComponent&) { f.btOK()->SetKind(static_cast<TTestKind>(7)); },
       "Form1.btOK.Kind: ordinal 7 has no name"},
      {"infinite float",
       [](TTestForm& f, TComponent&) {
         f.btOK()->SetRatio(std::numeric_limits<double>::infinity());
       },
       "Form1.btOK.Ratio: a number that is not finite cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TComponent elsewhere(nullptr);
    TTestForm form;
    form.SetName("Form1");
    c.change(form, elsewhere);
    try {
      WriteComponent(form);
      ADD_FAILURE() << "written";
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    form.btOK()->SetLink(nullptr);
  }
}

}  // namespace
