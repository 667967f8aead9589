// The security form's highlights when a command rebuilds the trees: a highlight stays on its
// item wherever the rebuild puts it, and one whose item the rebuild dropped is no highlight
// at all (buttons disabled, commands inert), never the item that took its position.
#include <gtest/gtest.h>

#include <functional>

#include "tests/package/security/SecurityFormFixture.h"

namespace {

using Lines = std::vector<std::string>;

class HighlightAcrossRebuild : public SecurityFormTest {
 public:
  // For the cases' steps below.
  using SecurityFormTest::Click;
  using SecurityFormTest::ClickItem;
  using SecurityFormTest::Form;
  TzamSecurityManager& Sm() { return Db->Manager(); }

  // Removes a user record the way the Membership page's Remove does.
  void RemoveUserOnMembershipPage(const std::string& user) {
    ClickItem(Form->tvUserMembers, user);
    Click(Form->btRemoveMembers);
  }

 protected:
  void SetUp() override {
    Seed({"u1", "u2", "u3", "u4"}, {"g1", "g2"}, {"Approve orders", "Ship orders"},
         {{"u1", "Ship orders"}, {"u3", "Approve orders"}, {"u4", "Ship orders"}},
         {{"g1", "Ship orders"}, {"g2", "Approve orders"}},
         {{"u1", "g1"}, {"u2", "g2"}, {"u3", "g2"}});
    Open();
  }

  // Every stored row that a stale command could wrongly touch, as one list.
  Lines Stored() {
    Lines out;
    for (const char* sql :
         {"SELECT 'user ' || UserName FROM zam_users ORDER BY rowid",
          "SELECT 'grant ' || UserName || '/' || Permission FROM zam_user_permissions ORDER BY "
          "rowid",
          "SELECT 'group ' || GroupName FROM zam_groups ORDER BY rowid",
          "SELECT 'ggrant ' || GroupName || '/' || Permission FROM zam_group_permissions ORDER BY "
          "rowid",
          "SELECT 'member ' || UserName || '/' || GroupName FROM zam_group_members ORDER BY rowid"})
      for (const std::string& line : Column(sql)) out.push_back(line);
    return out;
  }

  // The items of a tree that show the highlight (white on blue).
  static Lines Highlighted(const TIWTreeView* tree) {
    Lines out;
    for (int i = 0; i < tree->Items().Count(); ++i) {
      const TIWTreeViewItem* item = tree->Items()[i];
      if (item->Font().Color() == clWhite ||
          item->Caption().find("background-color") != std::string::npos)
        out.push_back(SecItemName(*item));
    }
    return out;
  }
};

TEST_F(HighlightAcrossRebuild, AGrantHighlightFollowsItsItemWhenAUserBeforeItGoes) {
  ClickItem(Form->tvUsers, "Approve orders");  // under u3
  RemoveUserOnMembershipPage("u1");
  EXPECT_EQ(Shape(Form->tvUsers), (Lines{"u2", "u3", "  Approve orders", "u4", "  Ship orders"}));

  TIWTreeViewItem* grant = Item(Form->tvUsers, "Approve orders");
  ASSERT_NE(grant, nullptr);
  EXPECT_EQ(Form->tvUsersIndex, grant->Index());
  EXPECT_EQ(Form->tvUsers->Selected(), grant);
  EXPECT_EQ(Form->tvUsers->SelectedName(), grant->Name());
  EXPECT_EQ(grant->Caption(), "<span style=\"background-color:blue\">Approve orders</span>");
  EXPECT_EQ(Highlighted(Form->tvUsers), (Lines{"Approve orders"}));
  // A grant is highlighted: its user can be edited, the grant revoked, no user removed.
  EXPECT_TRUE(Form->btEditUser->Enabled());
  EXPECT_TRUE(Form->btRemovePermission->Enabled());
  EXPECT_FALSE(Form->btRemove->Enabled());

  Click(Form->btEditUser);
  auto* editor = dynamic_cast<TIWEditUserForm*>(Session.ActiveForm());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->edUserName->Text(), "u3");
  Click(editor->btCancel);
  ASSERT_EQ(Session.ActiveForm(), Form);

  const Lines before = Stored();
  Click(Form->btRemove);  // disabled: refused
  EXPECT_EQ(Stored(), before);

  ClickItem(Form->tvUsers, "Approve orders");
  Click(Form->btRemovePermission);
  EXPECT_EQ(Column("SELECT UserName || '/' || Permission FROM zam_user_permissions ORDER BY rowid"),
            (Lines{"u4/Ship orders"}));  // u1's grant went with u1
  EXPECT_EQ(Shape(Form->tvUsers), (Lines{"u2", "u3", "u4", "  Ship orders"}));
}

// A highlight whose item the rebuild dropped: nothing shows it, the buttons it enabled are
// disabled, and their handlers, called all the same, change nothing.
struct TDroppedCase {
  const char* Name;
  const char* Tree;
  const char* Item;
  int Occurrence;
  // Drops the item through the form (it is highlighted when this runs).
  std::function<void(HighlightAcrossRebuild&)> Drop;
  std::vector<const char*> Disabled;
};

class HighlightDropped : public HighlightAcrossRebuild,
                         public ::testing::WithParamInterface<TDroppedCase> {};

TEST_P(HighlightDropped, CountsAsNoHighlight) {
  const TDroppedCase& c = GetParam();
  auto* tree = dynamic_cast<TIWTreeView*>(Form->FindComponent(c.Tree));
  ASSERT_NE(tree, nullptr);
  ClickItem(tree, c.Item, c.Occurrence);
  c.Drop(*this);
  Session.Load();  // the render step

  EXPECT_EQ(Highlighted(tree), Lines{});
  EXPECT_EQ(tree->Selected(), nullptr);
  for (const char* name : c.Disabled) {
    auto* button = dynamic_cast<TIWButton*>(Form->FindComponent(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_FALSE(button->Enabled()) << name;
  }
  const Lines before = Stored();
  TIWSecDlgForm& form = *Form;
  form.btEditUserClick(nullptr);
  form.btRemoveClick(nullptr);
  form.btRemovePermissionClick(nullptr);
  form.btEditGroupClick(nullptr);
  form.btRemovePermGroupClick(nullptr);
  form.btRemovePermMembersClick(nullptr);
  form.btRemoveMembersClick(nullptr);
  form.btAddPermissonClick(nullptr);
  form.btAddPermGroupClick(nullptr);
  form.btAddPermMembersClick(nullptr);
  EXPECT_EQ(Session.ActiveForm(), Form);  // no editor opened
  EXPECT_EQ(Stored(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HighlightDropped,
    ::testing::Values(
        TDroppedCase{"User",
                     "tvUsers",
                     "u1",
                     0,
                     [](HighlightAcrossRebuild& t) { t.RemoveUserOnMembershipPage("u1"); },
                     {"btEditUser", "btRemove", "btRemovePermission", "btAddPermisson"}},
        TDroppedCase{"GrantOfARemovedUser",
                     "tvUsers",
                     "Ship orders",
                     0,  // under u1
                     [](HighlightAcrossRebuild& t) { t.RemoveUserOnMembershipPage("u1"); },
                     {"btEditUser", "btRemove", "btRemovePermission", "btAddPermisson"}},
        TDroppedCase{"MembershipUser",
                     "tvUserMembers",
                     "u2",
                     0,
                     [](HighlightAcrossRebuild& t) {
                       t.Click(t.Form->btRemoveMembers);  // u2 is highlighted there
                     },
                     {"btRemoveMembers", "btAddPermMembers"}},
        TDroppedCase{"GroupGrantRevokedElsewhere",
                     "tvGroups",
                     "Ship orders",
                     0,  // under g1
                     [](HighlightAcrossRebuild& t) {
                       // Another administrator revokes it; an editor's OK then rebuilds.
                       ASSERT_TRUE(t.Sm().GroupBindary()->GroupPermissions()->RemoveAccess(
                           "g1", "Ship orders"));
                       t.Form->RefreshFromGroupSubForm(nullptr, "g1");
                     },
                     {"btEditGroup", "btRemoveGroup", "btRemovePermGroup", "btAddPermGroup"}},
        TDroppedCase{"Member",
                     "tvGroupMembers",
                     "u1",
                     0,
                     [](HighlightAcrossRebuild& t) { t.Click(t.Form->btRemovePermMembers); },
                     {"btRemovePermMembers", "btAddPermMembers"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A highlight whose item the rebuild made again, in each kind of tree: it moves along with
// the item, and the tree's selected item with it.
struct TKeptCase {
  const char* Name;
  const char* Tree;
  const char* Item;
  int Occurrence;
  std::function<void(HighlightAcrossRebuild&)> Rebuild;
  Lines ShapeAfter;
  int IndexAfter;
};

class HighlightKept : public HighlightAcrossRebuild,
                      public ::testing::WithParamInterface<TKeptCase> {};

TEST_P(HighlightKept, StaysOnItsItem) {
  const TKeptCase& c = GetParam();
  auto* tree = dynamic_cast<TIWTreeView*>(Form->FindComponent(c.Tree));
  ASSERT_NE(tree, nullptr);
  ClickItem(tree, c.Item, c.Occurrence);
  c.Rebuild(*this);
  Session.Load();

  EXPECT_EQ(Shape(tree), c.ShapeAfter);
  ASSERT_LT(c.IndexAfter, tree->Items().Count());
  TIWTreeViewItem* item = tree->Items()[c.IndexAfter];
  EXPECT_EQ(SecItemName(*item), c.Item);
  EXPECT_EQ(Highlighted(tree), (Lines{c.Item}));
  EXPECT_EQ(tree->Selected(), item);
  const int index = std::string(c.Tree) == "tvUsers"          ? Form->tvUsersIndex
                    : std::string(c.Tree) == "tvUserMembers"  ? Form->tvUserMembersIndex
                    : std::string(c.Tree) == "tvGroups"       ? Form->tvGroupsIndex
                    : std::string(c.Tree) == "tvGroupMembers" ? Form->tvGroupMembersIndex
                    : std::string(c.Tree) == "tvPermissions"  ? Form->tvPermissionsIndex
                                                              : Form->tvPermGroupsIndex;
  EXPECT_EQ(index, c.IndexAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HighlightKept,
    ::testing::Values(
        TKeptCase{"User",
                  "tvUsers",
                  "u4",
                  0,
                  [](HighlightAcrossRebuild& t) { t.RemoveUserOnMembershipPage("u1"); },
                  {"u2", "u3", "  Approve orders", "u4", "  Ship orders"},
                  3},
        TKeptCase{"MembershipUser",
                  "tvUserMembers",
                  "u3",
                  0,
                  [](HighlightAcrossRebuild& t) {
                    // Removes u1 through the users page, leaving u3 highlighted on this one.
                    t.ClickItem(t.Form->tvUsers, "u1");
                    t.Click(t.Form->btRemove);
                  },
                  {"u2", "u3", "u4"},
                  1},
        TKeptCase{"GroupGrant",
                  "tvGroups",
                  "Approve orders",
                  0,  // under g2
                  [](HighlightAcrossRebuild& t) {
                    ASSERT_TRUE(t.Sm().GroupBindary()->GroupPermissions()->RemoveAccess(
                        "g1", "Ship orders"));
                    t.Form->RefreshFromGroupSubForm(nullptr, "g2");
                  },
                  {"g1", "g2", "  Approve orders"},
                  2},
        TKeptCase{"Member",
                  "tvGroupMembers",
                  "u3",
                  0,  // under g2
                  [](HighlightAcrossRebuild& t) {
                    // The groups are rebuilt without members, then the members come back.
                    ASSERT_TRUE(
                        t.Sm().GroupBindary()->GroupMembershipBindary()->RemoveMember("u2", "g2"));
                    t.Form->RefreshFromUserSubForm(nullptr, "u2");
                  },
                  {"g1", "g2", "  u1", "  u3"},
                  3},
        TKeptCase{"Permission",
                  "tvPermissions",
                  "Ship orders",
                  0,
                  [](HighlightAcrossRebuild& t) { t.Form->RefreshPermissions(); },
                  {"Approve orders", "Ship orders"},
                  1}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
