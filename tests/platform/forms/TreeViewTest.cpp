#include "platform/forms/TreeView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Listing(const TTreeView& tree) {
  std::vector<std::string> r;
  for (int i = 0; i < tree.Items().Count(); ++i) {
    const TTreeNode* n = tree.Items().Item(i);
    r.push_back(std::string(static_cast<size_t>(n->Level()), '-') + n->Text());
  }
  return r;
}

TEST(TreeView, NodesListInPreorderWithParentsAndSiblings) {
  TTreeView tree(nullptr);
  TTreeNode* a = tree.Items().AddChild(nullptr, "A");
  TTreeNode* b = tree.Items().Add(a, "B");
  TTreeNode* a1 = tree.Items().AddChild(a, "a1");
  TTreeNode* a2 = tree.Items().Add(a1, "a2");
  int payload = 7;
  TTreeNode* b1 = tree.Items().AddChildObject(b, "b1", &payload);

  EXPECT_EQ(Listing(tree), (std::vector<std::string>{"A", "-a1", "-a2", "B", "-b1"}));
  EXPECT_EQ(a2->Parent(), a);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(a->GetNextSibling(), b);
  EXPECT_EQ(b->GetPrevSibling(), a);
  EXPECT_EQ(b->GetNextSibling(), nullptr);
  EXPECT_EQ(a->GetFirstChild(), a1);
  EXPECT_EQ(a2->Index(), 1);
  EXPECT_EQ(b1->AbsoluteIndex(), 4);
  EXPECT_EQ(b1->Data(), &payload);
  EXPECT_EQ(a->ImageIndex(), -1);
  EXPECT_THROW(tree.Items().Item(5), EListError);
  EXPECT_THROW(a->Item(2), EListError);
}

TEST(TreeView, AlphaSortIgnoresCaseKeepsTiesAndSelection) {
  TTreeView tree(nullptr);
  TTreeNode* edit = tree.Items().AddChild(nullptr, "TEdit");
  tree.Items().AddChild(edit, "Edit2");
  tree.Items().AddChild(edit, "edit1");
  TTreeNode* label = tree.Items().AddChild(nullptr, "tlabel");
  tree.Items().AddChild(label, "Zed");
  tree.Items().AddChild(label, "Alpha");
  TTreeNode* label2 = tree.Items().AddChild(nullptr, "TLABEL");  // ties with "tlabel"
  tree.SetSelected(edit);

  tree.AlphaSort(true);
  EXPECT_EQ(Listing(tree), (std::vector<std::string>{"TEdit", "-edit1", "-Edit2", "tlabel",
                                                     "-Alpha", "-Zed", "TLABEL"}));
  EXPECT_EQ(tree.Selected(), edit);
  EXPECT_EQ(tree.Items().TopLevel()[2], label2);

  TTreeView shallow(nullptr);
  TTreeNode* z = shallow.Items().AddChild(nullptr, "z");
  shallow.Items().AddChild(z, "2");
  shallow.Items().AddChild(z, "1");
  shallow.Items().AddChild(nullptr, "a");
  shallow.AlphaSort(false);
  EXPECT_EQ(Listing(shallow), (std::vector<std::string>{"a", "z", "-2", "-1"}));
}

TEST(TreeView, DeletingASelectedNodeOrItsAncestorClearsTheSelection) {
  TTreeView tree(nullptr);
  TTreeNode* p = tree.Items().AddChild(nullptr, "P");
  TTreeNode* c = tree.Items().AddChild(p, "C");
  TTreeNode* q = tree.Items().AddChild(nullptr, "Q");
  int changes = 0;
  tree.SetOnChange([&](TObject*, TTreeNode*) { ++changes; });

  tree.SetSelected(c);
  tree.SetSelected(c);  // no move, no event
  EXPECT_EQ(changes, 1);
  q->Delete();
  EXPECT_EQ(tree.Selected(), c);
  p->Delete();
  EXPECT_EQ(tree.Selected(), nullptr);
  EXPECT_EQ(tree.Items().Count(), 0);

  TTreeNode* r = tree.Items().AddChild(nullptr, "R");
  tree.SetSelected(r);
  tree.Items().Clear();
  EXPECT_EQ(tree.Selected(), nullptr);

  TTreeView other(nullptr);
  TTreeNode* foreign = other.Items().AddChild(nullptr, "X");
  EXPECT_THROW(tree.SetSelected(foreign), Exception);
}

TEST(TreeView, MoveToReparentsAndRefusesCycles) {
  TTreeView tree(nullptr);
  TTreeNode* pool = tree.Items().AddChild(nullptr, "Pool");
  TTreeNode* item = tree.Items().AddChild(pool, "Item");
  TTreeNode* target = tree.Items().AddChild(nullptr, "Target");
  tree.Items().AddChild(target, "Existing");

  item->MoveTo(target);
  EXPECT_EQ(Listing(tree), (std::vector<std::string>{"Pool", "Target", "-Existing", "-Item"}));
  EXPECT_EQ(item->Parent(), target);
  EXPECT_THROW(target->MoveTo(item), Exception);
  item->MoveTo(nullptr);
  EXPECT_EQ(item->Level(), 0);
  EXPECT_EQ(tree.Items().TopLevel().back(), item);
}

TEST(TreeView, FullExpandAndCollapseReachEveryLevel) {
  TTreeView tree(nullptr);
  TTreeNode* a = tree.Items().AddChild(nullptr, "A");
  TTreeNode* b = tree.Items().AddChild(a, "B");
  TTreeNode* c = tree.Items().AddChild(b, "C");
  tree.FullExpand();
  EXPECT_TRUE(a->Expanded() && b->Expanded() && c->Expanded());
  tree.FullCollapse();
  EXPECT_FALSE(a->Expanded() || b->Expanded() || c->Expanded());
}

}  // namespace
