#include <gtest/gtest.h>

#include "SecurityFixture.h"
#include "core/dialogs/frmFormPolicy.h"
#include "core/dialogs/frmPermissionsDlg.h"

namespace {

using ComponentEditors = SecurityFixture;

const char* const kWiringMessages[12] = {
    "You must specify a DataSource for the SecurityManager's UserBindary.",
    "You must specify a DataSet for the DataSource of the SecurityManager's UserBindary.",
    "You must specify a DataSource for the SecurityManager's UserBindary.UserPermissions.",
    "You must specify a DataSet for the DataSource of the SecurityManager's "
    "UserBindary.UserPermissions.",
    "You must specify a DataSource for the SecurityManager's GroupBindary.",
    "You must specify a DataSet for the DataSource of the SecurityManager's GroupBindary.",
    "You must specify a DataSource for the SecurityManager's GroupBindary.GroupPermissions.",
    "You must specify a DataSet for the DataSource of the SecurityManager's "
    "GroupBindary.GroupPermissions.",
    "You must specify a DataSource for the SecurityManager's GroupBindary.GroupMembershipBindary.",
    "You must specify a DataSet for the DataSource of the SecurityManager's "
    "GroupBindary.GroupMembershipBindary.",
    "You must specify a DataSource for the SecurityManager's PermissionBindary.",
    "You must specify a DataSet for the DataSource of the SecurityManager's PermissionBindary.",
};

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST_F(ComponentEditors, TheyOfferOneVerbEach) {
  auto sec = registry.CreateComponentEditor(manager, &designer);
  auto pol = registry.CreateComponentEditor(formPolicy, &designer);
  EXPECT_EQ(sec->GetVerbCount(), 1);
  EXPECT_EQ(sec->GetVerb(0), "Edit Permissions...");
  EXPECT_EQ(pol->GetVerbCount(), 1);
  EXPECT_EQ(pol->GetVerb(0), "Edit Form Policy...");
  // An editor used on the wrong class fails its cast.
  TzamSecManEditor wrong(formPolicy, &designer);
  EXPECT_THROW(wrong.Edit(), EInvalidCast);
}

TEST_F(ComponentEditors, TheFirstMissingLinkIsReportedAndNothingOpens) {
  // Gap k (0..11): the link's data source is missing (even k) or it has no dataset (odd k).
  // Every later link is broken too, so only the first gap in table order can be reported.
  for (int gap = 0; gap < 12; ++gap) {
    SCOPED_TRACE(gap);
    TDataSource empty(nullptr);
    const auto bindings = Bindings();
    for (int i = 0; i < 6; ++i) {
      if (i < gap / 2)
        bindings[i]->SetDataSource(sources[i]);
      else if (i == gap / 2)
        bindings[i]->SetDataSource(gap % 2 ? &empty : nullptr);
      else
        bindings[i]->SetDataSource(i % 2 ? &empty : nullptr);
    }
    auto sec = registry.CreateComponentEditor(manager, &designer);
    for (auto call :
         {+[](TComponentEditor& e) { e.ExecuteVerb(0); },
          +[](TComponentEditor& e) { e.ExecuteVerb(1); }, +[](TComponentEditor& e) { e.Edit(); }})
      EXPECT_EQ(MessageOf([&] { call(*sec); }), kWiringMessages[gap]);
    EXPECT_EQ(Active(), (std::array<bool, 6>{}));
    EXPECT_TRUE(host.Shown().empty());
    EXPECT_FALSE(designer.IsModified());
    WireAll();
  }
}

TEST_F(ComponentEditors, TheGroupDataSetGapOfTheIssueIsCheckSix) {
  TDataSource noDataSet(nullptr);
  manager->GroupBindary()->SetDataSource(&noDataSet);
  auto sec = registry.CreateComponentEditor(manager, &designer);
  EXPECT_EQ(MessageOf([&] { sec->ExecuteVerb(0); }),
            "You must specify a DataSet for the DataSource of the SecurityManager's GroupBindary.");
}

TEST_F(ComponentEditors, ThePermissionsDialogSeesAllSixOpenAndOnlyThoseClosedBeforeAreClosed) {
  struct Case {
    std::array<bool, 6> before;
  };
  const Case cases[] = {{{false, false, false, false, false, false}},
                        {{true, false, true, false, false, false}},  // users and groups open
                        {{true, true, true, true, true, true}}};
  for (const Case& c : cases) {
    for (int i = 0; i < 6; ++i) tables[i]->SetActive(c.before[i]);
    designer.ClearModified();
    host.Expect([&](TForm& form) {
      auto& dlg = dynamic_cast<TfrmPermissionsDlg&>(form);
      EXPECT_EQ(dlg.SecurityManager(), manager);
      EXPECT_EQ(dlg.Owner(), nullptr);
      EXPECT_EQ(Active(), (std::array<bool, 6>{true, true, true, true, true, true}));
      return mrCancel;
    });
    registry.CreateComponentEditor(manager, &designer)->ExecuteVerb(0);
    EXPECT_EQ(Active(), c.before);
    // Closing the dialog without changes still marks the form as modified.
    EXPECT_EQ(designer.ModifiedCount(), 1);
  }
  ASSERT_EQ(host.Shown().size(), 3u);
  EXPECT_EQ(host.Shown()[0], "TfrmPermissionsDlg");
}

TEST_F(ComponentEditors, DoubleClickOpensThePermissionsDialogWithoutMarkingTheForm) {
  host.ExpectClose(mrOk);
  registry.CreateComponentEditor(manager, &designer)->Edit();
  EXPECT_EQ(host.Shown(), std::vector<std::string>{"TfrmPermissionsDlg"});
  EXPECT_FALSE(designer.IsModified());
  // The verb's other indexes only check.
  registry.CreateComponentEditor(manager, &designer)->ExecuteVerb(3);
  EXPECT_EQ(host.Shown().size(), 1u);
  EXPECT_FALSE(designer.IsModified());
}

TEST_F(ComponentEditors, AFailingDialogOrOpenStillRestoresTheDataSetsAndGivesNoNotification) {
  tables[2]->Open();
  host.Expect([](TForm&) -> TModalResult { throw EDatabaseError("dialog failed"); });
  auto sec = registry.CreateComponentEditor(manager, &designer);
  EXPECT_EQ(MessageOf([&] { sec->ExecuteVerb(0); }), "dialog failed");
  EXPECT_EQ(Active(), (std::array<bool, 6>{false, false, true, false, false, false}));
  EXPECT_FALSE(designer.IsModified());

  // The fifth dataset names a table that does not exist: the four opened before it close.
  tables[4]->SetTableName("NoSuchTable");
  EXPECT_THROW(sec->ExecuteVerb(0), EDatabaseError);
  EXPECT_EQ(Active(), (std::array<bool, 6>{false, false, true, false, false, false}));
  EXPECT_FALSE(designer.IsModified());
  EXPECT_EQ(host.Shown().size(), 1u);
}

TEST_F(ComponentEditors, ThePermissionsDialogEditsGrantsAndMembershipsInTheTables) {
  host.Expect([&](TForm& form) {
    auto& dlg = dynamic_cast<TfrmPermissionsDlg&>(form);
    EXPECT_EQ(dlg.tvUsers->Items().Count(), 3);  // alice (ViewReports), bob
    EXPECT_EQ(dlg.tvUsers->Items().Item(1)->Text(), "ViewReports");
    EXPECT_EQ(dlg.tvMembership->Items().Item(1)->Text(), "alice");
    dlg.tvUsers->SetSelected(dlg.tvUsers->Items().Item(2));              // bob
    dlg.tvPermissions->SetSelected(dlg.tvPermissions->Items().Item(0));  // EditUsers
    dlg.btGrantUser->Click();
    EXPECT_EQ(dlg.lbStatus->Caption(), "Granted EditUsers to bob.");
    dlg.tvMembership->SetSelected(dlg.tvMembership->Items().Item(0));  // admins
    dlg.btAddMember->Click();
    dlg.tvUsers->SetSelected(dlg.tvUsers->Items().Item(1));  // alice's ViewReports
    dlg.btRevokeUser->Click();
    dlg.tvGroups->SetSelected(dlg.tvGroups->Items().Item(0));            // admins
    dlg.tvPermissions->SetSelected(dlg.tvPermissions->Items().Item(1));  // ViewReports
    dlg.btGrantGroup->Click();
    dlg.tvMembership->SetSelected(dlg.tvMembership->Items().Item(1));  // admins/alice
    dlg.btRemoveMember->Click();
    dlg.btClose->Click();
    return mrNone;
  });
  registry.CreateComponentEditor(manager, &designer)->ExecuteVerb(0);
  auto rows = [&](const char* sql) {
    std::vector<std::string> r;
    for (const auto& row : db->Query(sql)) r.push_back(row[0].AsString() + "/" + row[1].AsString());
    return r;
  };
  EXPECT_EQ(rows("SELECT UserName, Permission FROM UserPermissions ORDER BY 1, 2"),
            std::vector<std::string>{"bob/EditUsers"});
  EXPECT_EQ(rows("SELECT GroupName, Permission FROM GroupPermissions ORDER BY 1, 2"),
            (std::vector<std::string>{"admins/EditUsers", "admins/ViewReports"}));
  EXPECT_EQ(rows("SELECT UserName, GroupName FROM GroupMembers ORDER BY 1, 2"),
            std::vector<std::string>{"bob/admins"});
  EXPECT_EQ(Active(), (std::array<bool, 6>{}));
}

// Exposes the walk's step so that its matching can be checked on its own.
template <class E>
struct TWalkProbe : E {
  using E::E;
  using E::EditProperty;
};

struct TRecordingProperty : TPropertyEditor {
  using TPropertyEditor::TPropertyEditor;
  int edits = 0;
  void Edit() override { ++edits; }
};

TEST_F(ComponentEditors, EditPropertyMatchesItsPropertyIgnoringCase) {
  const TPropInfo* bindary = manager->ClassInfo().FindProperty("PermissionBindary");
  const TPropInfo* version = manager->ClassInfo().FindProperty("Version");
  const TPropInfo* policies = formPolicy->ClassInfo().FindProperty("Policies");
  TWalkProbe<TzamSecManEditor> sec(manager, &designer);
  TWalkProbe<TzamFormPolicyEditor> pol(formPolicy, &designer);
  struct Case {
    std::function<void(TPropertyEditor&, bool&)> walk;
    TPersistent* object;
    const TPropInfo* prop;
    bool matches;
  };
  auto secWalk = [&](TPropertyEditor& p, bool& go) { sec.EditProperty(p, go); };
  auto polWalk = [&](TPropertyEditor& p, bool& go) { pol.EditProperty(p, go); };
  const Case cases[] = {
      {secWalk, manager, bindary, true},
      {secWalk, manager, version, false},
      {polWalk, formPolicy, policies, true},
      {polWalk, formPolicy, formPolicy->ClassInfo().FindProperty("OnCustomAction"), false}};
  for (const Case& c : cases) {
    TRecordingProperty prop({&designer, {c.object}, c.prop});
    bool proceed = true;
    c.walk(prop, proceed);
    EXPECT_EQ(prop.edits, c.matches ? 1 : 0) << c.prop->Name;
    EXPECT_EQ(proceed, !c.matches) << c.prop->Name;
  }
  // Double-click's walk stops at Policies and opens its editor; no event handler is made.
  host.ExpectClose(mrCancel);
  pol.TDefaultEditor::Edit();
  EXPECT_EQ(host.Shown(), std::vector<std::string>{"TfrmFormPolicy"});
  EXPECT_EQ(formPolicy->EventMethodName("OnCustomAction"), "");
}

}  // namespace
