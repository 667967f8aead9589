// The security form on real SQLite through a browserless session: trees, highlight model,
// render step and the commands.
#include <gtest/gtest.h>

#include "package/foundation/IconResources.h"
#include "platform/web/http/InternalFiles.h"
#include "tests/package/security/SecurityFormFixture.h"

namespace {

using Lines = std::vector<std::string>;

class SecurityForm : public SecurityFormTest {
 protected:
  void SeedSmall() {
    Seed({"ann", "bob", "cy"}, {"admins", "staff"}, {"read", "write", "audit"},
         {{"ann", "read"}, {"ann", "write"}, {"bob", "read"}}, {{"admins", "write"}},
         {{"ann", "admins"}, {"bob", "admins"}, {"bob", "staff"}});
  }
  Lines Grants() {
    return Column("SELECT UserName || ':' || Permission FROM zam_user_permissions ORDER BY rowid");
  }
  Lines Users() { return Column("SELECT UserName FROM zam_users ORDER BY rowid"); }
};

TEST_F(SecurityForm, FirstRenderBuildsTheSixTreesInTableOrder) {
  SeedSmall();
  Open();
  EXPECT_TRUE(Form->IsPostBack);
  EXPECT_EQ(Shape(Form->tvUsers), (Lines{"ann", "  read", "  write", "bob", "  read", "cy"}));
  EXPECT_EQ(Shape(Form->tvUserMembers), (Lines{"ann", "bob", "cy"}));
  EXPECT_EQ(Shape(Form->tvPermissions), (Lines{"read", "write", "audit"}));
  EXPECT_EQ(Shape(Form->tvPermGroups), (Lines{"read", "write", "audit"}));
  EXPECT_EQ(Shape(Form->tvGroups), (Lines{"admins", "  write", "staff"}));
  EXPECT_EQ(Shape(Form->tvGroupMembers), (Lines{"admins", "staff", "  ann", "  bob", "  bob"}));
  // Branch items carry their icon in all three references, leaves in the third only.
  const TIWTreeViewItem* cy = Item(Form->tvUsers, "cy");
  EXPECT_EQ(cy->ImageFileName(), "/files/user.gif");
  EXPECT_EQ(cy->ExpandedImageFileName(), "/files/user.gif");
  EXPECT_EQ(cy->LeafImageFileName(), "/files/user.gif");
  const TIWTreeViewItem* grant = Form->tvUsers->Items()[1];
  EXPECT_EQ(grant->ImageFileName(), "");
  EXPECT_EQ(grant->LeafImageFileName(), "/files/permission.gif");
  EXPECT_EQ(Item(Form->tvUserMembers, "cy")->ImageFileName(), "");
  EXPECT_EQ(Item(Form->tvGroupMembers, "staff")->ExpandedImageFileName(), "/files/groups.gif");
  EXPECT_EQ(grant->Name(), Form->tvUsers->HTMLName() + "1");
  // A later render rebuilds nothing: an outside change shows only after a rebuild.
  Db->AddUser("late", "");
  Session.Load();
  EXPECT_EQ(Form->tvUserMembers->Items().Count(), 3);
}

TEST_F(SecurityForm, CreatingTheFormServesItsFourIconsAndTheEditorsBanners) {
  for (int twice = 0; twice < 2; ++twice) {
    Open();
    for (const TIconResource& icon :
         {kUserIcon, kGroupsIcon, kPermissionIcon, kUserPermissionIcon}) {
      const auto served = gInternalFiles.Find(icon.Url);
      ASSERT_TRUE(served.has_value()) << icon.Url;
      EXPECT_EQ(*served, IconGif(icon)) << icon.Url;
    }
  }
}

TEST_F(SecurityForm, PageShowsTheLayoutTextsAndConfirmations) {
  SeedSmall();
  Open();
  const std::string& page = Session.Page();
  for (const char* text : {"Edit Permissions", "/files/userpermission.gif", "Add Permisson",
                           "Remove Permission", "Add User", "Edit User", "Remove User",
                           "Add Group ...", "Edit Group ...", "Membership", "Security Settings"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
  EXPECT_EQ(Form->btRemove->ScriptEvents().Value("onClick"),
            "return confirm(\"Are you sure you want to remove the selected User?\");");
  for (TIWButton* b : {Form->btRemovePermMembers, Form->btRemoveMembers})
    EXPECT_EQ(b->ScriptEvents().Value("onClick"), Form->btRemove->ScriptEvents().Value("onClick"));
  for (TIWButton* b : {Form->btRemovePermission, Form->btRemovePermGroup})
    EXPECT_EQ(b->ScriptEvents().Value("onClick"),
              "return confirm(\"Are you sure you want to remove the selected Permission?\");");
  EXPECT_EQ(Form->btRemoveGroup->ScriptEvents().Value("onClick"),
            "return confirm(\"Are you sure you want to remove the selected Group?\");");
  EXPECT_TRUE(Form->btAddPermisson->ScriptEvents().Empty());
  EXPECT_EQ(Form->IWRegion2->Color(), 16311509);
  EXPECT_FALSE(Form->tvPermGroups->AutoIndent());
  EXPECT_TRUE(Form->tvPermissions->AutoIndent());
}

// Which buttons the render step enables after a series of clicks.
struct TRenderCase {
  const char* Name;
  std::vector<std::pair<const char*, const char*>> Clicks;  // tree name, item name
  std::vector<const char*> Enabled;                         // every other one is disabled
};

class SecurityFormRender : public SecurityForm,
                           public ::testing::WithParamInterface<TRenderCase> {};

TEST_P(SecurityFormRender, EnablesExactlyTheButtonsWhoseOperandsAreHighlighted) {
  SeedSmall();
  Open();
  for (const auto& [tree, name] : GetParam().Clicks) {
    auto* t = dynamic_cast<TIWTreeView*>(Form->FindComponent(tree));
    ASSERT_NE(t, nullptr);
    ClickItem(t, name);
  }
  const std::vector<TIWButton*> governed = {
      Form->btRemove,        Form->btRemovePermission,  Form->btEditUser,      Form->btAddPermisson,
      Form->btRemoveGroup,   Form->btRemovePermGroup,   Form->btEditGroup,     Form->btAddPermGroup,
      Form->btRemoveMembers, Form->btRemovePermMembers, Form->btAddPermMembers};
  for (TIWButton* b : governed) {
    bool want = false;
    for (const char* n : GetParam().Enabled) want |= b->Name() == n;
    EXPECT_EQ(b->Enabled(), want) << b->Name();
  }
  for (TIWButton* b :
       {Form->btAddUser, Form->btAddGroup, Form->btClose, Form->btCloseGroup, Form->btCloseMembers})
    EXPECT_TRUE(b->Enabled()) << b->Name();
}

INSTANTIATE_TEST_SUITE_P(
    Highlights, SecurityFormRender,
    ::testing::Values(
        TRenderCase{"Nothing", {}, {}},
        TRenderCase{"User", {{"tvUsers", "bob"}}, {"btRemove", "btEditUser"}},
        TRenderCase{"Grant", {{"tvUsers", "read"}}, {"btRemovePermission", "btEditUser"}},
        TRenderCase{"UserAndPermission",
                    {{"tvUsers", "ann"}, {"tvPermissions", "audit"}},
                    {"btRemove", "btEditUser", "btAddPermisson"}},
        TRenderCase{"PermissionOnly", {{"tvPermissions", "audit"}}, {}},
        TRenderCase{"GroupAndPermission",
                    {{"tvGroups", "staff"}, {"tvPermGroups", "read"}},
                    {"btRemoveGroup", "btEditGroup", "btAddPermGroup"}},
        TRenderCase{"GroupGrant", {{"tvGroups", "write"}}, {"btRemovePermGroup", "btEditGroup"}},
        TRenderCase{"MemberUser", {{"tvUserMembers", "cy"}}, {"btRemoveMembers"}},
        TRenderCase{"MemberGroup", {{"tvGroupMembers", "staff"}}, {"btRemovePermMembers"}},
        TRenderCase{"Both",
                    {{"tvGroupMembers", "admins"}, {"tvUserMembers", "cy"}},
                    {"btRemoveMembers", "btRemovePermMembers", "btAddPermMembers"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SecurityForm, EmptyUsersTableLeavesTheUserCommandsDisabled) {
  Seed({}, {"admins"}, {"read"});
  Open();
  EXPECT_EQ(Form->tvUsers->Items().Count(), 0);
  EXPECT_EQ(Form->tvUserMembers->Items().Count(), 0);
  for (TIWButton* b :
       {Form->btEditUser, Form->btRemove, Form->btRemovePermission, Form->btAddPermisson})
    EXPECT_FALSE(b->Enabled()) << b->Name();
}

TEST_F(SecurityForm, HighlightMovesWhiteOnBlueAndLeavesBlue) {
  SeedSmall();
  Open();
  ClickItem(Form->tvGroups, "admins");
  ClickItem(Form->tvUsers, "ann");
  ClickItem(Form->tvUsers, "bob");
  ClickItem(Form->tvUsers, "bob");  // a second click keeps it highlighted
  TIWTreeViewItem* ann = Item(Form->tvUsers, "ann");
  TIWTreeViewItem* bob = Item(Form->tvUsers, "bob");
  EXPECT_EQ(ann->Caption(), "ann");
  EXPECT_EQ(ann->Font().Color(), clBlue);
  EXPECT_EQ(bob->Caption(), "<span style=\"background-color:blue\">bob</span>");
  EXPECT_EQ(bob->Font().Color(), clWhite);
  EXPECT_EQ(Form->tvUsersIndex, bob->Index());
  EXPECT_EQ(Form->tvUsers->Selected(), bob);
  EXPECT_EQ(Form->tvUsers->SelectedName(), bob->Name());
  // The other tree keeps its own highlight.
  EXPECT_EQ(Form->tvGroupsIndex, 0);
  EXPECT_EQ(Item(Form->tvGroups, "admins")->Font().Color(), clWhite);
}

TEST_F(SecurityForm, MarkupQuotesAmpersandsAndNonAsciiAreTextAndActedOnExactly) {
  const std::string markup = "<img src=x onerror=alert(1)>";
  const std::string amp = "R&D \"q\" 'a'";
  const std::string accented = "Zo\xc3\xab";
  Seed({markup, accented}, {amp}, {amp, "<b>p</b>"}, {{markup, "<b>p</b>"}}, {}, {});
  Open();
  EXPECT_EQ(Session.Page().find("<img src=x"), std::string::npos);
  EXPECT_EQ(Session.Page().find("<b>p</b>"), std::string::npos);
  EXPECT_NE(Session.Page().find(accented), std::string::npos);
  ClickItem(Form->tvUsers, markup);
  EXPECT_EQ(Item(Form->tvUsers, markup)->Caption(),
            "<span style=\"background-color:blue\">&lt;img src=x onerror=alert(1)&gt;</span>");
  ClickItem(Form->tvPermissions, amp);
  Click(Form->btAddPermisson);
  EXPECT_EQ(Grants(), (Lines{markup + ":<b>p</b>", markup + ":" + amp}));
  EXPECT_EQ(Item(Form->tvUsers, amp)->Caption(), HtmlEscape(amp));
  ClickItem(Form->tvUsers, "<b>p</b>");
  Click(Form->btRemovePermission);
  EXPECT_EQ(Grants(), (Lines{markup + ":" + amp}));
  ClickItem(Form->tvUserMembers, accented);
  ClickItem(Form->tvGroupMembers, amp);
  Click(Form->btAddPermMembers);
  EXPECT_EQ(Shape(Form->tvGroupMembers), (Lines{amp, "  " + accented}));
  EXPECT_EQ(Column("SELECT UserName || '/' || GroupName FROM zam_group_members"),
            (Lines{accented + "/" + amp}));
}

TEST_F(SecurityForm, AddPermissonGrantsToTheUserOrTheHighlightedGrantsUser) {
  SeedSmall();
  Open();
  ClickItem(Form->tvPermissions, "audit");
  ClickItem(Form->tvUsers, "write");  // a grant of ann
  Click(Form->btAddPermisson);
  ClickItem(Form->tvUsers, "cy");
  Click(Form->btAddPermisson);
  // Refused by the core (already granted): no item.
  ClickItem(Form->tvUsers, "cy");
  Click(Form->btAddPermisson);
  EXPECT_EQ(Grants(), (Lines{"ann:read", "ann:write", "bob:read", "ann:audit", "cy:audit"}));
  EXPECT_EQ(Shape(Form->tvUsers),
            (Lines{"ann", "  read", "  write", "bob", "  read", "cy", "  audit", "  audit"}));
  EXPECT_EQ(Form->tvUsers->Items()[6]->Parent(), Item(Form->tvUsers, "ann"));
  EXPECT_EQ(Form->tvUsers->Items()[7]->LeafImageFileName(), "/files/permission.gif");
  EXPECT_TRUE(Events.empty());
}

TEST_F(SecurityForm, RemovePermissionRevokesTheHighlightedGrantOnly) {
  SeedSmall();
  Open();
  ClickItem(Form->tvUsers, "read", 1);  // bob's
  Click(Form->btRemovePermission);
  EXPECT_EQ(Grants(), (Lines{"ann:read", "ann:write"}));
  EXPECT_EQ(Shape(Form->tvUsers), (Lines{"ann", "  read", "  write", "bob", "cy"}));
  EXPECT_EQ(Form->tvUsersIndex, -1);
  EXPECT_EQ(Form->tvUsers->Selected(), nullptr);
  EXPECT_FALSE(Form->btRemovePermission->Enabled());
  // With a user highlighted the handler does nothing, whatever is posted.
  ClickItem(Form->tvUsers, "ann");
  Form->btRemovePermissionClick(nullptr);
  EXPECT_EQ(Grants(), (Lines{"ann:read", "ann:write"}));
}

TEST_F(SecurityForm, RemoveUserTakesGrantsAndMembershipsDeletesRecordAndRaisesEvent) {
  SeedSmall();
  Open();
  ClickItem(Form->tvUsers, "ann");
  Click(Form->btRemove);
  EXPECT_EQ(Users(), (Lines{"bob", "cy"}));
  EXPECT_EQ(Grants(), (Lines{"bob:read"}));
  EXPECT_EQ(Events, (Lines{"UserDeleted:dlg:ann"}));
  EXPECT_EQ(Form->tvUsersIndex, -1);
  EXPECT_EQ(Shape(Form->tvUsers), (Lines{"bob", "  read", "cy"}));
  EXPECT_EQ(Shape(Form->tvUserMembers), (Lines{"bob", "cy"}));
  // The memberships go with the record: ann stands under no group any more.
  EXPECT_EQ(Shape(Form->tvGroupMembers), (Lines{"admins", "staff", "  bob", "  bob"}));
  EXPECT_EQ(Column("SELECT UserName FROM zam_group_members WHERE GroupName = 'admins'"),
            (Lines{"bob"}));
}

TEST_F(SecurityForm, RemoveUserAlsoTakesGrantsNotShownInTheTree) {
  SeedSmall();
  Open();
  // Granted by another session after the tree was built, of a permission no item names.
  Db->Manager().UserBindary()->UserPermissions()->AddAccess("ann", "audit");
  ClickItem(Form->tvUsers, "ann");
  Click(Form->btRemove);
  EXPECT_EQ(Grants(), (Lines{"bob:read"}));
  EXPECT_EQ(Users(), (Lines{"bob", "cy"}));
}

TEST_F(SecurityForm, MembershipRemoveDeletesTheUserWithGrantsAndMembershipsSilently) {
  SeedSmall();
  Open();
  ClickItem(Form->tvUserMembers, "bob");
  Click(Form->btRemoveMembers);
  EXPECT_EQ(Users(), (Lines{"ann", "cy"}));
  EXPECT_EQ(Grants(), (Lines{"ann:read", "ann:write"}));
  EXPECT_EQ(Column("SELECT COUNT(*) FROM zam_group_members WHERE UserName = 'bob'"), (Lines{"0"}));
  EXPECT_TRUE(Events.empty());
  EXPECT_EQ(Shape(Form->tvUserMembers), (Lines{"ann", "cy"}));
}

TEST_F(SecurityForm, MembersAreAddedUnderTheGroupAndRemovedWithARebuild) {
  SeedSmall();
  Open();
  ClickItem(Form->tvGroupMembers, "bob", 1);  // bob under staff stands for staff
  ClickItem(Form->tvUserMembers, "cy");
  Click(Form->btAddPermMembers);
  EXPECT_EQ(Shape(Form->tvGroupMembers),
            (Lines{"admins", "staff", "  ann", "  bob", "  bob", "  cy"}));
  EXPECT_EQ(Form->tvGroupMembers->Items()[5]->Parent(), Item(Form->tvGroupMembers, "staff"));
  // A membership that exists already is refused: nothing added.
  Click(Form->btAddPermMembers);
  EXPECT_EQ(Form->tvGroupMembers->Items().Count(), 6);

  ClickItem(Form->tvGroupMembers, "bob", 0);  // bob under admins
  Click(Form->btRemovePermMembers);
  EXPECT_EQ(Shape(Form->tvGroupMembers), (Lines{"admins", "staff", "  ann", "  bob", "  cy"}));
  EXPECT_EQ(Column("SELECT UserName || '/' || GroupName FROM zam_group_members ORDER BY rowid"),
            (Lines{"ann/admins", "bob/staff", "cy/staff"}));
  EXPECT_TRUE(Events.empty());
}

TEST_F(SecurityForm, StaleHighlightBeyondARebuiltTreeCountsAsNone) {
  SeedSmall();
  Open();
  ClickItem(Form->tvUserMembers, "cy");
  ClickItem(Form->tvGroupMembers, "bob", 1);  // the last item, under staff
  Click(Form->btRemovePermMembers);           // the rebuild drops the highlighted member
  EXPECT_EQ(Form->tvGroupMembersIndex, -1);
  EXPECT_EQ(Form->tvGroupMembers->Items().Count(), 4);
  EXPECT_FALSE(Form->btRemovePermMembers->Enabled());
  EXPECT_FALSE(Form->btAddPermMembers->Enabled());
  EXPECT_TRUE(Form->btRemoveMembers->Enabled());
  // The selected item was discarded by the rebuild: the commands find no operand.
  EXPECT_EQ(Form->tvGroupMembers->Selected(), nullptr);
  Form->btRemovePermMembersClick(nullptr);
  Form->btAddPermMembersClick(nullptr);
  EXPECT_EQ(Column("SELECT COUNT(*) FROM zam_group_members"), (Lines{"2"}));
}

TEST_F(SecurityForm, GroupRemovalTakesGrantsAndMembershipsAndDeletesTheGroup) {
  SeedSmall();
  Open();
  ClickItem(Form->tvGroups, "write");
  Click(Form->btRemovePermGroup);
  EXPECT_EQ(Column("SELECT COUNT(*) FROM zam_group_permissions"), (Lines{"0"}));
  EXPECT_EQ(Shape(Form->tvGroups), (Lines{"admins", "staff"}));
  EXPECT_TRUE(Events.empty());

  ClickItem(Form->tvPermGroups, "audit");
  ClickItem(Form->tvGroups, "admins");
  Click(Form->btAddPermGroup);
  EXPECT_EQ(Shape(Form->tvGroups), (Lines{"admins", "staff", "  audit"}));
  ClickItem(Form->tvGroups, "admins");
  Click(Form->btRemoveGroup);
  EXPECT_EQ(Column("SELECT GroupName FROM zam_groups"), (Lines{"staff"}));
  EXPECT_EQ(Column("SELECT COUNT(*) FROM zam_group_permissions"), (Lines{"0"}));
  EXPECT_EQ(Events, (Lines{"GroupDeleted:dlg:admins"}));
  EXPECT_EQ(Shape(Form->tvGroups), (Lines{"staff"}));
  // Its memberships go with it; staff's stays.
  EXPECT_EQ(Shape(Form->tvGroupMembers), (Lines{"staff", "  bob"}));
  EXPECT_EQ(Column("SELECT COUNT(*) FROM zam_group_members"), (Lines{"1"}));
}

TEST_F(SecurityForm, EditUserWithAGrantHighlightedEditsItsUser) {
  SeedSmall();
  Open();
  ClickItem(Form->tvUsers, "write");
  const int highlight = Form->tvUsersIndex;
  Click(Form->btEditUser);
  auto* editor = dynamic_cast<TIWEditUserForm*>(Session.ActiveForm());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->edUserName->Text(), "ann");
  EXPECT_EQ(Db->Users().State(), dsEdit);
  // The highlight and the selected item stay on the grant, so the buttons the page shows
  // and the commands agree after the editor.
  EXPECT_EQ(SecItemName(*Form->tvUsers->Selected()), "write");
  EXPECT_EQ(Form->tvUsersIndex, highlight);
  Click(editor->btCancel);
  EXPECT_EQ(Session.ActiveForm(), Form);
  EXPECT_TRUE(Form->btRemovePermission->Enabled());
  Form->btRemovePermissionClick(nullptr);
  EXPECT_EQ(Grants().size(), 2u);
}

TEST_F(SecurityForm, EditGroupWithAGrantHighlightedDoesNothing) {
  SeedSmall();
  Open();
  ClickItem(Form->tvGroups, "write");
  Click(Form->btEditGroup);
  EXPECT_EQ(Session.ActiveForm(), Form);
  ClickItem(Form->tvGroups, "staff");
  Click(Form->btEditGroup);
  auto* editor = dynamic_cast<TIWEditGroupForm*>(Session.ActiveForm());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->edGroupName->Text(), "staff");
  EXPECT_EQ(Db->Groups().State(), dsEdit);
}

TEST_F(SecurityForm, CloseReleasesTheFormAndLeavesTheDatasetsOpen) {
  SeedSmall();
  TIWAppForm* below = CreateIWForm<TIWAppForm>();
  below->Show();
  Open();
  Click(Form->btCloseMembers);
  EXPECT_EQ(Session.ActiveForm(), below);
  for (TDataSet* ds : std::initializer_list<TDataSet*>{&Db->Users(), &Db->UserPermissions(),
                                                       &Db->Groups(), &Db->GroupPermissions(),
                                                       &Db->GroupMembers(), &Db->Permissions()})
    EXPECT_TRUE(ds->Active());
}

}  // namespace
