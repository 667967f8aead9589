#include "platform/ide/DesignRegistry.h"

#include <gtest/gtest.h>

#include "TestClasses.h"

namespace {

template <int N>
struct TNamedComponentEditor : TComponentEditor {
  static constexpr const char* EditorName = N == 1 ? "E1" : N == 2 ? "E2" : "E3";
  using TComponentEditor::TComponentEditor;
};

template <int N>
struct TNamedPropertyEditor : TStringProperty {
  static constexpr const char* EditorName = N == 1   ? "P1"
                                            : N == 2 ? "P2"
                                            : N == 3 ? "P3"
                                            : N == 4 ? "P4"
                                                     : "P5";
  using TStringProperty::TStringProperty;
};

TEST(DesignRegistry, AComponentEditorServesDerivedClassesAndTheNearestAncestorWins) {
  TDesignRegistry r;
  r.RegisterComponentEditor(TWidget::StaticClassInfo(),
                            ComponentEditorClass<TNamedComponentEditor<1>>());
  r.RegisterComponentEditor(TSpecialWidget::StaticClassInfo(),
                            ComponentEditorClass<TNamedComponentEditor<2>>());
  r.RegisterComponentEditor(TWidget::StaticClassInfo(),
                            ComponentEditorClass<TNamedComponentEditor<3>>());

  EXPECT_EQ(r.ComponentEditorFor(TWidget::StaticClassInfo()).Name, "E3");  // later wins
  EXPECT_EQ(r.ComponentEditorFor(TSpecialWidget::StaticClassInfo()).Name, "E2");
  EXPECT_EQ(r.ComponentEditorFor(TOther::StaticClassInfo()).Name, "TDefaultEditor");

  TSpecialWidget w(nullptr);
  auto editor = r.CreateComponentEditor(&w, nullptr);
  EXPECT_NE(dynamic_cast<TNamedComponentEditor<2>*>(editor.get()), nullptr);
  EXPECT_EQ(editor->Component(), &w);
}

TEST(DesignRegistry, PropertyEditorLookupPrefersTheMostSpecificRegistration) {
  const TClassInfo& widget = TWidget::StaticClassInfo();
  const TClassInfo& special = TSpecialWidget::StaticClassInfo();
  const TPropInfo& caption = *widget.FindProperty("Caption");
  const TPropInfo& extra = *special.FindProperty("Extra");
  const TPropInfo& settings = *widget.FindProperty("Settings");
  const TPropInfo& count = *widget.FindProperty("Count");

  struct Case {
    const char* what;
    std::function<void(TDesignRegistry&)> setup;
    const TClassInfo* cls;
    const TPropInfo* prop;
    const char* expected;  // nullptr: no registration matches
  };
  const auto P = [](auto n) -> const TPropertyEditorClass& {
    return PropertyEditorClass<TNamedPropertyEditor<decltype(n)::value>>();
  };
  using One = std::integral_constant<int, 1>;
  using Two = std::integral_constant<int, 2>;
  using Three = std::integral_constant<int, 3>;
  const Case cases[] = {
      {"any string anywhere",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::String(), nullptr, "", P(One{}));
       },
       &special, &extra, "P1"},
      {"a named registration beats an unnamed one registered later",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::String(), nullptr, "caption", P(One{}));
         r.RegisterPropertyEditor(TPropertyType::String(), &widget, "", P(Two{}));
       },
       &widget, &caption, "P1"},
      {"a class beats any class",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::String(), &widget, "Caption", P(One{}));
         r.RegisterPropertyEditor(TPropertyType::String(), nullptr, "Caption", P(Two{}));
       },
       &special, &caption, "P1"},
      {"the more derived class wins whatever the order",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::String(), &special, "Caption", P(One{}));
         r.RegisterPropertyEditor(TPropertyType::String(), &widget, "Caption", P(Two{}));
       },
       &special, &caption, "P1"},
      {"an ancestor's registration serves the derived class",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::String(), &special, "Caption", P(One{}));
         r.RegisterPropertyEditor(TPropertyType::String(), &widget, "Caption", P(Two{}));
       },
       &widget, &caption, "P2"},
      {"a registration for a derived class does not serve its ancestor",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::String(), &special, "Caption", P(One{}));
       },
       &widget, &caption, nullptr},
      {"the later registration wins a tie",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::String(), &widget, "Caption", P(One{}));
         r.RegisterPropertyEditor(TPropertyType::String(), &widget, "Caption", P(Two{}));
       },
       &widget, &caption, "P2"},
      {"the type must match",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::Integer(), &widget, "Caption", P(One{}));
       },
       &widget, &caption, nullptr},
      {"the name must match",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::String(), &widget, "Title", P(One{}));
       },
       &widget, &caption, nullptr},
      {"an object type matches its class and derived classes, exact first",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::Object<TSettings>(), &widget, "Settings",
                                  P(One{}));
         r.RegisterPropertyEditor(TPropertyType::Object<TPersistent>(), &widget, "Settings",
                                  P(Two{}));
       },
       &widget, &settings, "P1"},
      {"an object type of a derived class does not match its ancestor",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::Object<TSpecialSettings>(), nullptr, "", P(One{}));
       },
       &widget, &settings, nullptr},
      {"integers by kind",
       [&](TDesignRegistry& r) {
         r.RegisterPropertyEditor(TPropertyType::Integer(), nullptr, "", P(Three{}));
       },
       &widget, &count, "P3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDesignRegistry r;
    c.setup(r);
    const TPropertyEditorClass* found = r.FindPropertyEditor(*c.cls, *c.prop);
    if (!c.expected) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Name, c.expected);
    }
  }
}

TEST(DesignRegistry, UnregisteredPropertiesGetTheEditorOfTheirKind) {
  TDesignRegistry r;
  const TClassInfo& w = TSpecialWidget::StaticClassInfo();
  const std::pair<const char*, const char*> cases[] = {
      {"Caption", "TStringProperty"},  {"Count", "TIntegerProperty"},
      {"Flag", "TEnumProperty"},       {"Mode", "TEnumProperty"},
      {"Buddy", "TComponentProperty"}, {"Settings", "TClassProperty"},
      {"OnClick", "TMethodProperty"}};
  for (auto [prop, editor] : cases)
    EXPECT_EQ(r.PropertyEditorFor(w, *w.FindProperty(prop)).Name, editor) << prop;
}

TEST(DesignRegistry, PalettePagesAndClassesKeepRegistrationOrder) {
  TDesignRegistry r;
  r.RegisterComponents("Second", {&TOther::StaticClassInfo()});
  r.RegisterComponents("First", {&TWidget::StaticClassInfo()});
  r.RegisterComponents("second",
                       {&TSpecialWidget::StaticClassInfo(), &TTestRoot::StaticClassInfo()});
  ASSERT_EQ(r.Palette().size(), 2u);
  EXPECT_EQ(r.Palette()[0].Page, "Second");
  EXPECT_EQ(r.Palette()[0].Classes,
            (std::vector<const TClassInfo*>{&TOther::StaticClassInfo(),
                                            &TSpecialWidget::StaticClassInfo(),
                                            &TTestRoot::StaticClassInfo()}));
  EXPECT_EQ(r.Palette()[1].Page, "First");
  ASSERT_EQ(r.Records().size(), 3u);
  EXPECT_EQ(r.Records()[2].Text, "second: TSpecialWidget TTestRoot");
}

TEST(DesignRegistry, FreeFunctionsActOnTheScopedRegistry) {
  TDesignRegistry outer, inner;
  {
    TDesignRegistryScope a(outer);
    RegisterComponentEditor(TWidget::StaticClassInfo(),
                            ComponentEditorClass<TNamedComponentEditor<1>>());
    {
      TDesignRegistryScope b(inner);
      RegisterPropertyEditor(TPropertyType::String(), &TWidget::StaticClassInfo(), "Caption",
                             PropertyEditorClass<TNamedPropertyEditor<1>>());
      RegisterComponents("Page", {&TWidget::StaticClassInfo()});
      EXPECT_EQ(&DesignRegistry(), &inner);
    }
    EXPECT_EQ(&DesignRegistry(), &outer);
  }
  ASSERT_EQ(outer.Records().size(), 1u);
  EXPECT_EQ(outer.Records()[0].Text, "TWidget -> E1");
  ASSERT_EQ(inner.Records().size(), 2u);
  EXPECT_EQ(inner.Records()[0].What, TDesignRegistry::Record::PropertyEditor);
  EXPECT_EQ(inner.Records()[0].Text, "string TWidget.Caption -> P1");
  EXPECT_EQ(inner.Records()[1].What, TDesignRegistry::Record::Components);
}

}  // namespace
