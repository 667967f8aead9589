#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/FormPolicy.h"
#include "package/design/PaletteResources.h"
#include "package/design/uIWSecuReg.h"
#include "platform/ide/DesignRegistry.h"

namespace {

class Registration : public ::testing::Test {
 protected:
  Registration() : scope(registry) { Register(); }
  std::string EditorOf(const TClassInfo& cls, const char* prop) {
    const TPropInfo* p = cls.FindProperty(prop);
    if (!p) return "no property";
    return registry.PropertyEditorFor(cls, *p).Name;
  }
  TDesignRegistry registry;
  TDesignRegistryScope scope;
};

TEST_F(Registration, RegisterMakesItsCallsInTableOrder) {
  const auto& records = registry.Records();
  ASSERT_EQ(records.size(), 2u + 22u + 3u);
  EXPECT_EQ(records[0].Text, "TzamFormPolicy -> TzamFormPolicyEditor");
  EXPECT_EQ(records[1].Text, "TzamSecurityManager -> TzamSecManEditor");
  const char* const tableB[] = {
      "TzamPolicy TzamFormPolicy.Policies -> TzamIWFormPolicyProperty",
      "string TzamSecurityManager.Version -> TVersionEditor",
      "string TzamFormPolicy.Version -> TVersionEditor",
      "string TzamAccessBindary.PermissionField -> TzamDataFieldProperty",
      "string TzamPermissionBindary.ItemField -> TzamDataFieldProperty",
      "string TzamPermissionBindary.ActionField -> TzamDataFieldProperty",
      "string TzamPermissionBindary.FormNameField -> TzamDataFieldProperty",
      "string TzamUserAccessBindary.UserNameField -> TzamDataFieldProperty",
      "string TzamGroupAccessBindary.GroupNameField -> TzamDataFieldProperty",
      "string TzamGroupMembershipBindary.UserNameField -> TzamDataFieldProperty",
      "string TzamGroupMembershipBindary.GroupNameField -> TzamDataFieldProperty",
      "string TzamUserBindary.UserNameField -> TzamDataFieldProperty",
      "string TzamUserBindary.FullNameField -> TzamDataFieldProperty",
      "string TzamUserBindary.PasswordField -> TzamDataFieldProperty",
      "string TzamUserBindary.AccessCountField -> TzamDataFieldProperty",
      "string TzamUserBindary.CreatedDateField -> TzamDataFieldProperty",
      "string TzamUserBindary.EnabledField -> TzamDataFieldProperty",
      "string TzamUserBindary.LastAccessField -> TzamDataFieldProperty",
      "string TzamUserBindary.LastAccessTimeField -> TzamDataFieldProperty",
      "string TzamUserBindary.CreatedTimeField -> TzamDataFieldProperty",
      "string TzamGroupBindary.GroupNameField -> TzamDataFieldProperty",
      "string TzamGroupBindary.GroupDescriptionField -> TzamDataFieldProperty",
  };
  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(records[2 + i].What, TDesignRegistry::Record::PropertyEditor);
    EXPECT_EQ(records[2 + i].Text, tableB[i]) << "row " << i + 1;
  }
  EXPECT_EQ(records[24].Text, "Norvel IW Security: TzamIWSecurityDlg");
  EXPECT_EQ(records[25].Text, "Norvel IW Security: TzamIWFormPolicyDlg");
  EXPECT_EQ(records[26].Text, "Norvel IW Security: TzamIWChangePasswordDlg");

  ASSERT_EQ(registry.Palette().size(), 1u);
  const TPaletteEntry& page = registry.Palette()[0];
  EXPECT_EQ(page.Page, "Norvel IW Security");
  std::vector<std::string> names;
  for (const TClassInfo* c : page.Classes) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"TzamIWSecurityDlg", "TzamIWFormPolicyDlg",
                                             "TzamIWChangePasswordDlg"}));
  EXPECT_STREQ(kPackageDescription, "Norvel IW Security components");
}

TEST_F(Registration, TheInspectorFindsTheRegisteredEditorsAndOnlyThose) {
  struct Case {
    const TClassInfo& cls;
    const char* prop;
    const char* editor;
  };
  const Case cases[] = {
      // PermissionField is registered once, on the access base, and serves both grants.
      {TzamUserAccessBindary::StaticClassInfo(), "PermissionField", "TzamDataFieldProperty"},
      {TzamGroupAccessBindary::StaticClassInfo(), "PermissionField", "TzamDataFieldProperty"},
      {TzamUserAccessBindary::StaticClassInfo(), "UserNameField", "TzamDataFieldProperty"},
      {TzamGroupMembershipBindary::StaticClassInfo(), "UserNameField", "TzamDataFieldProperty"},
      {TzamUserBindary::StaticClassInfo(), "UserNameField", "TzamDataFieldProperty"},
      {TzamGroupAccessBindary::StaticClassInfo(), "GroupNameField", "TzamDataFieldProperty"},
      {TzamGroupMembershipBindary::StaticClassInfo(), "GroupNameField", "TzamDataFieldProperty"},
      {TzamGroupBindary::StaticClassInfo(), "GroupNameField", "TzamDataFieldProperty"},
      {TzamGroupBindary::StaticClassInfo(), "GroupDescriptionField", "TzamDataFieldProperty"},
      // A binding's string that table B leaves out keeps the plain text editor.
      {TzamPermissionBindary::StaticClassInfo(), "PermissionNameField", "TStringProperty"},
      {TzamSecurityManager::StaticClassInfo(), "Version", "TVersionEditor"},
      {TzamFormPolicy::StaticClassInfo(), "Version", "TVersionEditor"},
      {TzamFormPolicy::StaticClassInfo(), "Policies", "TzamIWFormPolicyProperty"},
      {TzamFormPolicy::StaticClassInfo(), "SecurityManager", "TComponentProperty"},
      {TzamSecurityManager::StaticClassInfo(), "UserBindary", "TClassProperty"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EditorOf(c.cls, c.prop), c.editor) << c.cls.Name() << "." << c.prop;

  EXPECT_EQ(registry.ComponentEditorFor(TzamSecurityManager::StaticClassInfo()).Name,
            "TzamSecManEditor");
  EXPECT_EQ(registry.ComponentEditorFor(TzamFormPolicy::StaticClassInfo()).Name,
            "TzamFormPolicyEditor");
  EXPECT_EQ(registry.ComponentEditorFor(TComponent::StaticClassInfo()).Name, "TDefaultEditor");
  // None of the launchers has a Version property for the version editor to serve.
  for (const TClassInfo* c : registry.Palette()[0].Classes)
    EXPECT_EQ(c->FindProperty("Version"), nullptr);
}

TEST(PaletteBitmaps, EachLauncherHasA24By24Uncompressed256ColourBitmap) {
  for (std::string_view name :
       {kSecurityDlgBitmap, kFormPolicyDlgBitmap, kChangePasswordDlgBitmap}) {
    SCOPED_TRACE(name);
    const TResourceEntry* r = FindResource(PaletteResources(), name);
    ASSERT_NE(r, nullptr);
    const std::string_view b = r->Bytes;
    ASSERT_GE(b.size(), 54u);
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); };
    auto i32 = [&](size_t at) {
      uint32_t v = 0;
      std::memcpy(&v, b.data() + at, 4);
      return int32_t(v);
    };
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(i32(18), 24);               // width
    EXPECT_EQ(std::abs(i32(22)), 24);     // height
    EXPECT_EQ(u16(28), 8);                // bits per pixel
    EXPECT_EQ(i32(30), 0);                // BI_RGB: uncompressed
    EXPECT_EQ(size_t(i32(2)), b.size());  // file size in the header
  }
}

}  // namespace
