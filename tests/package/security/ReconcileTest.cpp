// Reconciling a web tree with the tree a rebuild would give: the result must be that tree,
// item for item, whatever was highlighted, expanded or selected before.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "package/security/TreeViewSink.h"
#include "platform/rtl/CompilerWarnings.h"
#include "platform/web/TestSession.h"

namespace {

// A model described as "name" (top level) and "  name" (child of the last top-level item);
// names starting with "g" are group branches, "p" permission leaves, others user branches.
TSecTreeModel Model(const std::string& treeName, const std::vector<std::string>& lines) {
  TSecTreeModel m(treeName);
  int top = -1;
  for (const std::string& line : lines) {
    const bool child = line.rfind("  ", 0) == 0;
    const std::string name = child ? line.substr(2) : line;
    const TSecItemLook look = name[0] == 'g'   ? kGroupBranch
                              : name[0] == 'p' ? kPermissionLeaf
                                               : kUserBranch;
    const int at = m.Add(child ? top : -1, name, look);
    if (!child) top = at;
  }
  return m;
}

void ExpectTreeIs(const TIWTreeView& tree, const TSecTreeModel& want) {
  ASSERT_EQ(tree.Items().Count(), want.Count());
  for (int i = 0; i < want.Count(); ++i) {
    SCOPED_TRACE(i);
    const TIWTreeViewItem& item = *tree.Items()[i];
    const TSecTreeItem& w = want.Items()[static_cast<size_t>(i)];
    EXPECT_EQ(SecItemName(item), w.PlainCaption);
    EXPECT_EQ(item.Caption(), w.Caption);
    EXPECT_EQ(item.Name(), w.Name);
    EXPECT_EQ(item.Parent() ? tree.Items().IndexOf(item.Parent()) : -1, w.Parent);
    EXPECT_EQ(item.ImageFileName(), w.Image[0]);
    EXPECT_EQ(item.ExpandedImageFileName(), w.Image[1]);
    EXPECT_EQ(item.LeafImageFileName(), w.Image[2]);
    EXPECT_EQ(item.Font().Color(), clNone);
    EXPECT_FALSE(item.Expanded());
  }
  EXPECT_EQ(tree.Selected(), nullptr);
}

struct TReconcileCase {
  const char* Name;
  std::vector<std::string> Before, After;
};

class Reconcile : public ::testing::TestWithParam<TReconcileCase> {};

// The two ways to reconcile: from a finished model, and item by item as a refresh adds them.
void ReconcileWithModel(TIWTreeView& tree, const TSecTreeModel& want) {
  ReconcileSecTree(tree, want);
}
void ReconcileStreaming(TIWTreeView& tree, const TSecTreeModel& want) {
  TReconcilingSink sink(tree);
  sink.Clear();
  for (const TSecTreeItem& w : want.Items())
    sink.Add(w.Parent, w.PlainCaption, {w.Image[2], !w.Image[0].empty()});
  sink.Commit();
}

TEST_P(Reconcile, GivesTheRebuiltTreeAndKeepsUnchangedItems) {
  for (auto reconcile : {ReconcileWithModel, ReconcileStreaming}) {
    TIWTestSession session;
    TComponent owner(nullptr);
    auto* tree = new TIWTreeView(&owner);
    tree->SetName("tvUsers");
    const TSecTreeModel before = Model(tree->HTMLName(), GetParam().Before);
    const TSecTreeModel after = Model(tree->HTMLName(), GetParam().After);
    reconcile(*tree, before);
    ExpectTreeIs(*tree, before);
    // What the administrator did meanwhile: highlights, an expanded branch, a selection.
    for (int i = 0; i < tree->Items().Count(); i += 2) {
      TIWTreeViewItem* item = tree->Items()[i];
      item->Font().SetColor(i % 4 ? clBlue : clWhite);
      item->SetCaption("<span style=\"background-color:blue\">" + item->Caption() + "</span>");
      if (item->HasChildren()) item->SetExpanded(true);
      tree->SetSelected(item);
    }
    // Ids are never reused in a tree, unlike addresses.
    std::vector<std::uint32_t> old;
    for (int i = 0; i < tree->Items().Count(); ++i) old.push_back(tree->Items()[i]->Id());
    reconcile(*tree, after);
    ExpectTreeIs(*tree, after);
    // When the new tree is the old one with items taken out, the rest are the same objects.
    if (std::string(GetParam().Name).rfind("Remove", 0) == 0) {
      int kept = 0;
      for (int i = 0; i < tree->Items().Count(); ++i)
        kept += std::find(old.begin(), old.end(), tree->Items()[i]->Id()) != old.end();
      EXPECT_EQ(kept, tree->Items().Count());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Reconcile,
    ::testing::Values(
        TReconcileCase{"FromEmpty", {}, {"ann", "  p1", "bob"}},
        TReconcileCase{"ToEmpty", {"ann", "  p1", "bob"}, {}},
        TReconcileCase{"Unchanged", {"ann", "  p1", "bob"}, {"ann", "  p1", "bob"}},
        TReconcileCase{"RemoveMiddleUserWithGrants",
                       {"ann", "  p1", "bob", "  p1", "  p2", "cy", "  p2"},
                       {"ann", "  p1", "cy", "  p2"}},
        TReconcileCase{"RemoveOneGrant", {"ann", "  p1", "  p2", "bob"}, {"ann", "  p2", "bob"}},
        TReconcileCase{"RemoveFirstAndLast", {"ann", "bob", "cy", "  p9"}, {"bob"}},
        TReconcileCase{"DuplicateNameGoes", {"ann", "ann", "  p1", "bob"}, {"ann", "  p1", "bob"}},
        TReconcileCase{"AppendedUser", {"ann", "  p1"}, {"ann", "  p1", "zed", "  p3"}},
        TReconcileCase{
            "GrantAddedInTheMiddle", {"ann", "  p1", "bob"}, {"ann", "  p1", "  p2", "bob"}},
        TReconcileCase{"Reordered", {"ann", "bob", "cy"}, {"cy", "bob", "ann"}},
        TReconcileCase{"ChildBecomesTopLevel", {"ann", "  bob"}, {"ann", "bob"}},
        TReconcileCase{"LookChanged", {"gx", "ann"}, {"px", "ann"}},
        TReconcileCase{"RenamedUser", {"ann", "  p1", "bob"}, {"anna", "  p1", "bob"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ReconcileMany, ManyRemovalsStillGiveTheRebuiltTree) {
  TIWTestSession session;
  TComponent owner(nullptr);
  auto* tree = new TIWTreeView(&owner);
  tree->SetName("tvUserMembers");
  std::vector<std::string> before, after;
  for (int i = 0; i < 600; ++i) {
    ZAM_GCC_IGNORE_BEGIN("-Wrestrict")  // GCC 12 false positive: "u" + string
    before.push_back("u" + std::to_string(i));
    if (i % 3) after.push_back("u" + std::to_string(i));
    ZAM_GCC_IGNORE_END
  }
  for (auto reconcile : {ReconcileWithModel, ReconcileStreaming}) {
    reconcile(*tree, Model(tree->HTMLName(), before));
    const TSecTreeModel want = Model(tree->HTMLName(), after);
    reconcile(*tree, want);
    ExpectTreeIs(*tree, want);
  }
}

}  // namespace
