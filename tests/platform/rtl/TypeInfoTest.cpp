// Run-time class records: property look-up, ordinal access by name, stored-when rules and
// creation by class name.
#include <gtest/gtest.h>

#include "TestComponents.h"

using namespace testrtl;

namespace {

TEST(ClassInfo, FindPropertyIgnoresCaseAndSearchesAncestors) {
  const TClassInfo& panel = TTestPanel::StaticClassInfo();
  struct Case {
    const char* name;
    const char* found;  // nullptr: none
  } cases[] = {{"Caption", "Caption"}, {"CAPTION", "Caption"}, {"kind", "Kind"},
               {"tag", "Tag"},         {"Name", "Name"},       {"Captio", nullptr},
               {"", nullptr},          {"OnClick", "OnClick"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPropInfo* p = panel.FindProperty(c.name);
    if (!c.found) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Name, c.found);
  }
  TTestPanel instance(nullptr);
  EXPECT_TRUE(IsPublishedProp(instance, "WIDTH"));
  EXPECT_FALSE(IsPublishedProp(instance, "Inner"));  // a member, not a streamed property
  EXPECT_TRUE(panel.InheritsFrom(TComponent::StaticClassInfo()));
  EXPECT_FALSE(TComponent::StaticClassInfo().InheritsFrom(panel));
  EXPECT_EQ(instance.ClassName(), "TTestPanel");
}

TEST(ClassInfo, PropertiesListsAncestorsFirst) {
  std::vector<std::string> names;
  for (const TPropInfo* p : TTestControl::StaticClassInfo().Properties()) names.push_back(p->Name);
  const std::vector<std::string> expected = {"Name",  "Tag",   "Caption", "Enabled", "Checked",
                                             "Width", "Ratio", "Kind",    "Link",    "OnClick",
                                             "Items", "Lines", "Font"};
  EXPECT_EQ(names, expected);
}

TEST(ClassInfo, OrdinalPropertiesByName) {
  TTestControl c(nullptr);
  struct Case {
    const char* prop;
    int64_t value;
  } cases[] = {{"Width", 42}, {"tag", -7}, {"Enabled", 0}, {"Checked", 1}, {"Kind", tkCancel}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.prop);
    SetOrdProp(c, k.prop, k.value);
    EXPECT_EQ(GetOrdProp(c, k.prop), k.value);
  }
  EXPECT_EQ(c.Width(), 42);
  EXPECT_EQ(c.Tag(), -7);
  EXPECT_FALSE(c.Enabled());
  EXPECT_TRUE(c.Checked());
  EXPECT_EQ(c.Kind(), tkCancel);
  SetOrdProp(c, "Enabled", 5);  // any non-zero value is True
  EXPECT_EQ(GetOrdProp(c, "Enabled"), 1);
}

TEST(ClassInfo, PropertyAccessErrorsNameTheProperty) {
  TTestControl c(nullptr);
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { SetOrdProp(c, "Nope", 1); }, "Property Nope does not exist"},
      {[&] { GetOrdProp(c, "Nope"); }, "Property Nope does not exist"},
      {[&] { SetOrdProp(c, "caption", 1); }, "Property Caption is not an ordinal property"},
      {[&] { GetOrdProp(c, "Link"); }, "Property Link is not an ordinal property"},
      {[&] { GetOrdProp(c, "Ratio"); }, "Property Ratio is not an ordinal property"},
      {[&] { SetOrdProp(c, "Kind", 3); }, "Property Kind has no value 3"},
      {[&] { SetOrdProp(c, "Kind", -1); }, "Property Kind has no value -1"},
      {[&] { SetStrProp(c, "Width", "1"); }, "Property Width is not a string property"},
      {[&] { GetPropValue(c, "Items"); }, "Property Items has no simple value"},
      {[&] { SetPropValue(c, "OnClick", TVariant(1)); }, "Property OnClick has no simple value"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    try {
      k.call();
      ADD_FAILURE() << "no exception";
    } catch (const EPropertyError& e) {
      EXPECT_EQ(e.Message(), k.message);
    }
  }
}

TEST(ClassInfo, StringAndVariantAccess) {
  TTestControl c(nullptr);
  SetStrProp(c, "caption", "Save");
  EXPECT_EQ(GetStrProp(c, "Caption"), "Save");
  SetPropValue(c, "Ratio", TVariant(0.5));
  EXPECT_EQ(GetPropValue(c, "Ratio").AsFloat(), 0.5);
  SetPropValue(c, "Width", TVariant("12"));  // converted as variants convert
  EXPECT_EQ(c.Width(), 12);
  EXPECT_THROW(SetPropValue(c, "Width", TVariant("wide")), EVariantTypeCastError);
}

TEST(ClassInfo, ComponentPropertyChecksTheReferencedClass) {
  TComponent owner(nullptr);
  auto* c = new TTestControl(&owner);
  auto* other = new TSiblingKiller(&owner);
  const TPropInfo* link = c->ClassInfo().FindProperty("Link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->RefClass, &TTestControl::StaticClassInfo());
  EXPECT_THROW(link->SetComponent(*c, other), EInvalidCast);
  link->SetComponent(*c, c);
  EXPECT_EQ(link->GetComponent(*c), c);
}

TEST(ClassInfo, StoredWhenRules) {
  TTestControl c(nullptr);
  auto stored = [&](const char* prop) { return c.ClassInfo().FindProperty(prop)->Stored(c); };
  // At their defaults nothing scalar is stored; sub-objects always are.
  for (const char* p : {"Name", "Tag", "Caption", "Enabled", "Checked", "Width", "Ratio", "Kind",
                        "Link", "OnClick"})
    EXPECT_FALSE(stored(p)) << p;
  EXPECT_TRUE(stored("Items"));

  c.SetName("Btn");
  c.SetTag(1);
  c.SetCaption("x");
  c.SetEnabled(false);
  c.SetChecked(true);
  c.SetKind(tkDefault);
  c.SetLink(&c);
  c.SetOnClick([](TObject*) {});  // assigned in code: no method name to write
  for (const char* p : {"Tag", "Caption", "Enabled", "Checked", "Kind", "Link"})
    EXPECT_TRUE(stored(p)) << p;
  EXPECT_FALSE(stored("Name"));  // the entry's key, not a property
  EXPECT_FALSE(stored("OnClick"));
  c.SetEventMethodName("OnClick", "ButtonClick");
  EXPECT_TRUE(stored("OnClick"));
  c.SetEventMethodName("onclick", "");
  EXPECT_FALSE(stored("OnClick"));

  c.SetEnabled(true);
  c.SetCaption("");
  EXPECT_FALSE(stored("Enabled"));
  EXPECT_FALSE(stored("Caption"));
  c.SetLink(nullptr);
}

TEST(ClassInfo, CreateByClassName) {
  const TClassRegistry& classes = TestClasses();
  const TClassInfo* info = classes.Find("ttestpanel");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, &TTestPanel::StaticClassInfo());
  EXPECT_EQ(classes.Find("TTestForm"), nullptr);  // not registered

  TComponent owner(nullptr);
  TComponent* made = info->Create(&owner);
  EXPECT_EQ(made->Owner(), &owner);
  EXPECT_NE(dynamic_cast<TTestPanel*>(made), nullptr);
  EXPECT_EQ(made->ComponentCount(), 1);  // its constructor ran

  EXPECT_FALSE(TTestForm::StaticClassInfo().CanCreate());
  try {
    TTestForm::StaticClassInfo().Create(&owner);
    ADD_FAILURE() << "created";
  } catch (const EInvalidCast& e) {
    EXPECT_EQ(e.Message(), "Class TTestForm cannot be created by name");
  }
  EXPECT_FALSE(TCollectionItem::StaticClassInfo().CanCreate());
}

TEST(ClassInfo, MethodTableBindsToTheInstance) {
  TTestForm form;
  const TMethodInfo* m = form.ClassInfo().FindMethod("buttonclick");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(*m->Type, typeid(TNotifyEvent));
  std::any bound = m->Bind(form);
  std::any_cast<TNotifyEvent>(bound)(nullptr);
  EXPECT_EQ(form.Clicks, std::vector<std::string>{"ButtonClick"});
  EXPECT_NE(*form.ClassInfo().FindMethod("TakesInt")->Type, typeid(TNotifyEvent));
  EXPECT_EQ(form.ClassInfo().FindMethod("Nope"), nullptr);

  const TPropInfo* onClick = form.btOK()->ClassInfo().FindProperty("OnClick");
  EXPECT_THROW(onClick->SetEvent(*form.btOK(), form.ClassInfo().FindMethod("TakesInt")->Bind(form)),
               EPropertyError);
}

}  // namespace
