// TzamIWSecurityDlg: streamed properties, Execute, the manager reference and the relays.
#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/TypeInfo.h"
#include "tests/package/security/SecurityFormFixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST(SecurityDlgProperties, InitialValuesAndStoredRules) {
  TzamIWSecurityDlg dlg(nullptr);
  struct TProp {
    const char* Name;
    TVariant Initial;
  };
  for (const TProp& p :
       {TProp{"CanAddUser", true}, TProp{"CanDeleteUser", true}, TProp{"CanEditUser", true},
        TProp{"CanAddGroup", true}, TProp{"CanDeleteGroup", true}, TProp{"CanEditGroup", true},
        TProp{"FormCaption", "Security Settings"}, TProp{"UsersCaption", "Users"},
        TProp{"GroupsCaption", "Groups"}, TProp{"MembershipCaption", "Membership"},
        TProp{"ShowGroups", true}}) {
    SCOPED_TRACE(p.Name);
    ASSERT_TRUE(IsPublishedProp(dlg, p.Name));
    EXPECT_EQ(GetPropValue(dlg, p.Name), p.Initial);
    const TPropInfo* info = dlg.ClassInfo().FindProperty(p.Name);
    if (p.Initial.VarType() == TVarType::Boolean) {
      EXPECT_FALSE(info->Stored(dlg));  // a True default is written only when False
      SetPropValue(dlg, p.Name, false);
      EXPECT_TRUE(info->Stored(dlg));
    } else {
      EXPECT_TRUE(info->Stored(dlg));  // a caption is written whenever it is not empty
      SetPropValue(dlg, p.Name, std::string());
      EXPECT_FALSE(info->Stored(dlg));
    }
  }
  for (const char* event : {"OnUserAdded", "OnUserDeleted", "OnUserEdited", "OnGroupAdded",
                            "OnGroupDeleted", "OnGroupEdited", "SecurityManager"})
    EXPECT_TRUE(IsPublishedProp(dlg, event)) << event;
  EXPECT_EQ(dlg.SecurityManager(), nullptr);
}

TEST(SecurityDlgOutsideASession, ExecuteRaisesAndLeavesNoForm) {
  TComponent root(nullptr);
  auto* connection = new TSqliteConnection(&root);
  connection->SetDatabaseName(":memory:");
  auto* db = new TzamSecurityDatabase(&root, *connection);
  auto* dlg = new TzamIWSecurityDlg(&root);
  dlg->SetSecurityManager(&db->Manager());
  EXPECT_THROW(dlg->Execute(), Exception);  // the sanitizer build checks that nothing leaked
}

class SecurityDlg : public SecurityFormTest {};

TEST_F(SecurityDlg, ExecuteWithoutManagerRaisesAndCreatesNothing) {
  Dlg->SetSecurityManager(nullptr);
  const int forms = Session.App().FormCount();
  try {
    Dlg->Execute();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "You must specify a Security Controller");
  }
  EXPECT_EQ(Session.App().FormCount(), forms);
}

TEST_F(SecurityDlg, ExecuteShowsTheFormWithCaptionsAndReturnsFalse) {
  Db->Users().Close();
  Db->GroupMembers().Close();
  Dlg->SetFormCaption("Admin & <Co>");
  Dlg->SetUsersCaption("People");
  Dlg->SetGroupsCaption("Teams");
  Dlg->SetMembershipCaption("Who is where");
  EXPECT_FALSE(Dlg->Execute());
  auto* form = dynamic_cast<TIWSecDlgForm*>(Session.ActiveForm());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "Admin & <Co>");
  EXPECT_EQ(form->IWTabControl1Page0->Title(), "People");
  EXPECT_EQ(form->IWTabControl1Page1->Title(), "Teams");
  EXPECT_EQ(form->IWTabControl1Page2->Title(), "Who is where");
  EXPECT_EQ(form->lbFormPolicy->Caption(), "Edit Permissions");
  EXPECT_EQ(form->SecurityManager(), &Db->Manager());
  EXPECT_EQ(form->tabPermissions->ActivePage(), 0);
  EXPECT_TRUE(Db->Users().Active());
  EXPECT_TRUE(Db->GroupMembers().Active());
  // Each Execute opens a fresh form on top.
  Dlg->Execute();
  EXPECT_NE(Session.ActiveForm(), form);
  EXPECT_EQ(Session.App().FormStack().size(), 2u);
}

TEST_F(SecurityDlg, ShowGroupsFalseHidesTwoPagesButStillFillsTheirTrees) {
  Seed({"ann"}, {"admins"}, {"read"}, {}, {}, {{"ann", "admins"}});
  Dlg->SetShowGroups(false);
  Open();
  EXPECT_TRUE(Form->IWTabControl1Page0->Visible());
  EXPECT_FALSE(Form->IWTabControl1Page1->Visible());
  EXPECT_FALSE(Form->IWTabControl1Page2->Visible());
  EXPECT_EQ(Shape(Form->tvGroupMembers), (Lines{"admins", "  ann"}));
  EXPECT_EQ(Session.Page().find("Membership"), std::string::npos);
}

// A False setting keeps its button disabled through every render and its handler inert.
struct TSettingCase {
  const char* Name;
  std::function<void(TzamIWSecurityDlg&, bool)> Set;
  const char* Tree;  // what to highlight first, so the render step would enable it
  const char* Item;
  std::function<TIWButton*(TIWSecDlgForm&)> Button;
  std::function<void(TIWSecDlgForm&)> Handler;
};

class SecurityDlgSettings : public SecurityDlg,
                            public ::testing::WithParamInterface<TSettingCase> {};

TEST_P(SecurityDlgSettings, FalseHoldsForTheFormsWholeLife) {
  Seed({"ann"}, {"admins"}, {"read"});
  const TSettingCase& c = GetParam();
  c.Set(*Dlg, false);
  Open();
  TIWButton* button = c.Button(*Form);
  EXPECT_FALSE(button->Enabled());
  if (c.Tree) ClickItem(dynamic_cast<TIWTreeView*>(Form->FindComponent(c.Tree)), c.Item);
  EXPECT_FALSE(button->Enabled());
  const int forms = Session.App().FormCount();
  c.Handler(*Form);
  EXPECT_EQ(Session.App().FormCount(), forms);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_EQ(Column("SELECT COUNT(*) FROM zam_users"), (Lines{"1"}));
  EXPECT_EQ(Column("SELECT COUNT(*) FROM zam_groups"), (Lines{"1"}));
  EXPECT_EQ(Db->Users().State(), dsBrowse);
  EXPECT_EQ(Db->Groups().State(), dsBrowse);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SecurityDlgSettings,
    ::testing::Values(
        TSettingCase{"CanAddUser", [](TzamIWSecurityDlg& d, bool v) { d.SetCanAddUser(v); },
                     nullptr, nullptr, [](TIWSecDlgForm& f) { return f.btAddUser; },
                     [](TIWSecDlgForm& f) { f.btAddUserClick(nullptr); }},
        TSettingCase{"CanEditUser", [](TzamIWSecurityDlg& d, bool v) { d.SetCanEditUser(v); },
                     "tvUsers", "ann", [](TIWSecDlgForm& f) { return f.btEditUser; },
                     [](TIWSecDlgForm& f) { f.btEditUserClick(nullptr); }},
        TSettingCase{"CanDeleteUser", [](TzamIWSecurityDlg& d, bool v) { d.SetCanDeleteUser(v); },
                     "tvUsers", "ann", [](TIWSecDlgForm& f) { return f.btRemove; },
                     [](TIWSecDlgForm& f) { f.btRemoveClick(nullptr); }},
        TSettingCase{"CanDeleteUserOnMembershipPage",
                     [](TzamIWSecurityDlg& d, bool v) { d.SetCanDeleteUser(v); }, "tvUserMembers",
                     "ann", [](TIWSecDlgForm& f) { return f.btRemoveMembers; },
                     [](TIWSecDlgForm& f) { f.btRemoveMembersClick(nullptr); }},
        TSettingCase{"CanAddGroup", [](TzamIWSecurityDlg& d, bool v) { d.SetCanAddGroup(v); },
                     nullptr, nullptr, [](TIWSecDlgForm& f) { return f.btAddGroup; },
                     [](TIWSecDlgForm& f) { f.btAddGroupClick(nullptr); }},
        TSettingCase{"CanEditGroup", [](TzamIWSecurityDlg& d, bool v) { d.SetCanEditGroup(v); },
                     "tvGroups", "admins", [](TIWSecDlgForm& f) { return f.btEditGroup; },
                     [](TIWSecDlgForm& f) { f.btEditGroupClick(nullptr); }},
        TSettingCase{"CanDeleteGroup", [](TzamIWSecurityDlg& d, bool v) { d.SetCanDeleteGroup(v); },
                     "tvGroups", "admins", [](TIWSecDlgForm& f) { return f.btRemoveGroup; },
                     [](TIWSecDlgForm& f) { f.btRemovePermGroupClick(nullptr); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SecurityDlg, DefaultSettingsLeaveTheAddButtonsEnabled) {
  Open();
  EXPECT_TRUE(Form->btAddUser->Enabled());
  EXPECT_TRUE(Form->btAddGroup->Enabled());
}

TEST_F(SecurityDlg, ForgetsAManagerDestroyedUnderAnotherOwner) {
  TComponent elsewhere(nullptr);
  auto* manager = new TzamSecurityManager(&elsewhere);
  Dlg->SetSecurityManager(manager);
  delete manager;
  EXPECT_EQ(Dlg->SecurityManager(), nullptr);
  EXPECT_THROW(Dlg->Execute(), Exception);
}

TEST_F(SecurityDlg, ForgetsAManagerOfTheSameOwner) {
  auto* manager = new TzamSecurityManager(FRoot.get());
  Dlg->SetSecurityManager(manager);
  delete manager;
  EXPECT_EQ(Dlg->SecurityManager(), nullptr);
}

TEST_F(SecurityDlg, AFailingDatasetDestroysTheNewFormAndReachesTheCaller) {
  Db->Manager().GroupBindary()->GroupPermissions()->SetDataSource(nullptr);
  const int forms = Session.App().FormCount();
  TIWAppForm* active = Session.ActiveForm();
  try {
    Dlg->Execute();
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("GroupBindary.GroupPermissions"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Session.App().FormCount(), forms);
  EXPECT_EQ(Session.ActiveForm(), active);
}

TEST_F(SecurityDlg, EventsReachTheApplicationWithTheLauncherAsSender) {
  Seed({"ann"}, {"admins"}, {});
  Open();
  ClickItem(Form->tvGroups, "admins");
  Click(Form->btRemoveGroup);
  ClickItem(Form->tvUsers, "ann");
  Click(Form->btRemove);
  EXPECT_EQ(Events, (Lines{"GroupDeleted:dlg:admins", "UserDeleted:dlg:ann"}));
}

TEST_F(SecurityDlg, AFormOutlivingItsLauncherStopsRelaying) {
  Seed({"ann"}, {}, {});
  Open();
  delete Dlg;
  Dlg = nullptr;
  ClickItem(Form->tvUsers, "ann");
  Click(Form->btRemove);
  EXPECT_EQ(Column("SELECT COUNT(*) FROM zam_users"), (Lines{"0"}));
  EXPECT_TRUE(Events.empty());
}

}  // namespace
