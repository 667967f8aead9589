#include "platform/ide/PropertyEditor.h"

#include <gtest/gtest.h>

#include "TestClasses.h"
#include "platform/ide/DesignRegistry.h"
#include "platform/ide/FormDesigner.h"

namespace {

class PropertyEditors : public ::testing::Test {
 protected:
  PropertyEditors() : scope(registry), designer(&root) {
    a = new TWidget(&root);
    a->SetName("WidgetA");
    b = new TWidget(&root);
    b->SetName("WidgetB");
    s = new TSpecialWidget(&root);
    s->SetName("Special1");
    o = new TOther(&root);
    o->SetName("Other1");
    o2 = new TOther(&root);
    o2->SetName("Other2");
  }
  std::unique_ptr<TPropertyEditor> Editor(std::vector<TPersistent*> objects, const char* path) {
    auto e = FindPropertyEditor(&designer, objects, path);
    if (!e) ADD_FAILURE() << "no editor for " << path;
    return e;
  }
  static std::vector<std::string> Values(TPropertyEditor& e) {
    std::vector<std::string> r;
    e.GetValues([&](const std::string& v) { r.push_back(v); });
    return r;
  }

  TDesignRegistry registry;
  TDesignRegistryScope scope;
  TTestRoot root{nullptr};
  TFormDesigner designer;
  TWidget *a, *b;
  TSpecialWidget* s;
  TOther *o, *o2;
};

TEST_F(PropertyEditors, ScalarEditorsReadWriteEverySelectedObjectAndMarkModified) {
  auto caption = Editor({a, b}, "Caption");
  caption->SetValue("Hello");
  EXPECT_EQ(a->Caption(), "Hello");
  EXPECT_EQ(b->Caption(), "Hello");
  EXPECT_TRUE(caption->AllEqual());
  b->SetCaption("Other");
  EXPECT_FALSE(caption->AllEqual());
  EXPECT_EQ(caption->GetValue(), "Hello");  // the first selected one's

  auto count = Editor({a, b}, "Count");
  count->SetValue(" 42 ");
  EXPECT_EQ(b->Count(), 42);
  EXPECT_THROW(count->SetValue("4x"), EConvertError);

  auto mode = Editor({a}, "Mode");
  EXPECT_EQ(Values(*mode), (std::vector<std::string>{"mdOff", "mdOn", "mdAuto"}));
  mode->SetValue("MDAUTO");
  EXPECT_EQ(a->Mode(), mdAuto);
  EXPECT_THROW(mode->SetValue("mdSideways"), EPropertyError);
  mode->Edit();  // steps through the sorted list: mdAuto -> mdOff
  EXPECT_EQ(a->Mode(), mdOff);

  auto flag = Editor({a}, "Flag");
  EXPECT_EQ(flag->GetValue(), "False");
  flag->SetValue("true");
  EXPECT_TRUE(a->Flag());

  EXPECT_EQ(designer.ModifiedCount(), 5);  // the failed sets changed nothing
}

TEST_F(PropertyEditors, ComponentReferencesOfferTheRootsComponentsOfTheirClass) {
  auto buddy = Editor({a}, "Buddy");
  EXPECT_EQ(Values(*buddy), (std::vector<std::string>{"Other1", "Other2"}));
  buddy->SetValue("other2");
  EXPECT_EQ(a->Buddy(), o2);
  EXPECT_EQ(buddy->GetValue(), "Other2");
  EXPECT_THROW(buddy->SetValue("WidgetB"), EPropertyError);  // wrong class
  EXPECT_THROW(buddy->SetValue("Nobody"), EPropertyError);
  delete o2;
  EXPECT_EQ(buddy->GetValue(), "");
  buddy->SetValue("Other1");
  buddy->SetValue("");
  EXPECT_EQ(a->Buddy(), nullptr);

  // Several selected: one value when all refer to the same component (or to none).
  auto both = Editor({a, b}, "Buddy");
  EXPECT_TRUE(both->AllEqual());
  both->SetValue("Other1");
  EXPECT_TRUE(both->AllEqual());
  b->SetBuddy(nullptr);
  EXPECT_FALSE(both->AllEqual());
}

TEST_F(PropertyEditors, SubObjectsUnfoldIntoTheirOwnProperties) {
  auto settings = Editor({a}, "Settings");
  EXPECT_EQ(settings->GetValue(), "(TSettings)");
  EXPECT_TRUE(settings->GetAttributes() & paSubProperties);
  std::vector<std::string> names;
  settings->GetProperties(
      [&](std::unique_ptr<TPropertyEditor> e) { names.push_back(e->GetName()); });
  EXPECT_EQ(names, std::vector<std::string>{"Host"});

  auto host = Editor({a, b}, "Settings.Host");
  host->SetValue("db.local");
  EXPECT_EQ(a->Settings()->Host(), "db.local");
  EXPECT_EQ(b->Settings()->Host(), "db.local");
  EXPECT_EQ(FindPropertyEditor(&designer, {a}, "Settings.Nope"), nullptr);
  EXPECT_EQ(FindPropertyEditor(&designer, {a}, "Caption.Host"), nullptr);
}

TEST_F(PropertyEditors, SeveralObjectsShowOnlyTheirCommonProperties) {
  std::vector<std::string> names;
  for (auto& e : GetComponentProperties(&designer, {s, o})) names.push_back(e->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Caption"}));
  // Each object is written through its own class's property.
  FindPropertyEditor(&designer, {s, o}, "Caption")->SetValue("Both");
  EXPECT_EQ(s->Caption(), "Both");
  EXPECT_EQ(o->Caption(), "Both");
}

TEST_F(PropertyEditors, EventsBindToTheRootsMethodsOrKeepANewName) {
  auto click = Editor({a}, "OnClick");
  click->SetValue("Handler");
  ASSERT_TRUE(a->OnClick());
  a->OnClick()(a);
  EXPECT_EQ(root.Calls, 1);
  EXPECT_EQ(click->GetValue(), "Handler");

  auto change = Editor({b}, "OnChange");
  change->Edit();  // what double-click does: a new handler named after the component
  EXPECT_EQ(b->EventMethodName("OnChange"), "WidgetBChange");
  EXPECT_FALSE(b->OnChange());
  EXPECT_THROW(change->SetValue("not a name"), EPropertyError);
  change->SetValue("");
  EXPECT_EQ(change->GetValue(), "");
}

TEST_F(PropertyEditors, AnEventOffersTheRootsMethodsAndTheHandlersStillToBeWritten) {
  auto values = [this](TWidget* w, const char* event) {
    std::vector<std::string> r;
    Editor({w}, event)->GetValues([&](const std::string& v) { r.push_back(v); });
    return r;
  };
  EXPECT_EQ(values(a, "OnClick"), std::vector<std::string>{"Handler"});
  Editor({b}, "OnChange")->SetValue("WidgetBChange");  // not written yet
  Editor({s}, "OnClick")->SetValue("widgetbchange");   // the same name, as typed
  Editor({a}, "OnClick")->SetValue("Handler");
  EXPECT_EQ(values(a, "OnClick"), (std::vector<std::string>{"Handler", "WidgetBChange"}));
  EXPECT_EQ(values(b, "OnChange"), (std::vector<std::string>{"Handler", "WidgetBChange"}));
}

struct TStopAtCaptionEditor : TDefaultEditor {
  [[maybe_unused]] static constexpr const char* EditorName = "TStopAtCaptionEditor";
  using TDefaultEditor::TDefaultEditor;
  std::vector<std::string> Seen;
  void EditProperty(TPropertyEditor& prop, bool& proceed) override {
    Seen.push_back(prop.GetName());
    if (SameText(prop.GetName(), "CAPTION")) {
      prop.SetValue("edited");
      proceed = false;
    }
  }
};

TEST_F(PropertyEditors, TheDefaultEditorsWalkPicksTheLikeliestEvent) {
  struct Case {
    TWidget* component;
    const char* event;
    const char* method;
  };
  TDefaultEditor forWidget(a, &designer);
  forWidget.Edit();
  EXPECT_EQ(a->EventMethodName("OnChange"), "WidgetAChange");  // OnChange before OnClick
  EXPECT_EQ(a->EventMethodName("OnClick"), "");
  forWidget.Edit();  // bound already: nothing more happens
  EXPECT_EQ(a->EventMethodName("OnClick"), "");

  TDefaultEditor forSpecial(s, &designer);
  forSpecial.Edit();
  EXPECT_EQ(s->EventMethodName("OnCreate"), "Special1Create");

  TDefaultEditor forOther(o, &designer);
  const int before = designer.ModifiedCount();
  forOther.Edit();  // no event at all: nothing
  EXPECT_EQ(designer.ModifiedCount(), before);

  TStopAtCaptionEditor stopper(b, &designer);
  stopper.Edit();
  EXPECT_EQ(stopper.Seen, (std::vector<std::string>{"Name", "Tag", "Caption"}));
  EXPECT_EQ(b->Caption(), "edited");
  EXPECT_EQ(b->EventMethodName("OnChange"), "");
}

}  // namespace
