// The tree model (flat order, parents, freeing, selection) and its incremental answers.
#include <gtest/gtest.h>

#include "tests/platform/web/WebTestForms.h"

namespace {

class TreeModel : public ::testing::Test {
 protected:
  TreeModel() : tree(new TIWTreeView(nullptr)) {}
  ~TreeModel() override { delete tree; }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (int i = 0; i < tree->Items().Count(); ++i) out.push_back(tree->Items()[i]->Caption());
    return out;
  }
  TIWTreeViewItem* Add(TIWTreeViewItem* parent, const char* caption) {
    TIWTreeViewItem* item = tree->Items().Add(parent);
    item->SetCaption(caption);
    return item;
  }
  TIWTreeView* tree;
};

TEST_F(TreeModel, ItemsStandInTheOrderOfAddingWhateverTheirLevel) {
  TIWTreeViewItem* a = Add(nullptr, "a");
  TIWTreeViewItem* b = Add(nullptr, "b");
  TIWTreeViewItem* a1 = Add(a, "a1");
  TIWTreeViewItem* b1 = Add(b, "b1");
  TIWTreeViewItem* a2 = Add(a, "a2");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "a1", "b1", "a2"}));
  EXPECT_EQ(a2->Index(), 4);
  EXPECT_EQ(a2->Parent(), a);
  EXPECT_EQ(b1->Parent(), b);
  EXPECT_EQ(a->ChildCount(), 2);
  EXPECT_EQ(a->Child(1), a2);
  EXPECT_EQ(a1->Parent()->Parent(), nullptr);
  EXPECT_THROW(tree->Items().Items(5), EListError);
  EXPECT_THROW(tree->Items().Items(-1), EListError);
}

TEST_F(TreeModel, FreeingAnItemTakesItAndItsChildrenOutOfTheCollection) {
  TIWTreeViewItem* a = Add(nullptr, "a");
  TIWTreeViewItem* b = Add(nullptr, "b");
  TIWTreeViewItem* a1 = Add(a, "a1");
  Add(a1, "a1x");
  Add(b, "b1");
  Add(a, "a2");
  a->Free();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "b1"}));
  EXPECT_EQ(b->Index(), 0);
  tree->Items().Delete(1);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b"}));
  EXPECT_FALSE(b->HasChildren());
}

TEST_F(TreeModel, SelectionNeverOutlivesItsItem) {
  TIWTreeViewItem* a = Add(nullptr, "a");
  TIWTreeViewItem* a1 = Add(a, "a1");
  tree->SetSelected(a1);
  tree->SetSelectedName("TVX1");
  delete a;
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(tree->SelectedName(), "TVX1");
  tree->SetSelected(Add(nullptr, "b"));
  tree->Items().Clear();
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(tree->Items().Count(), 0);
}

TEST_F(TreeModel, AttachedObjectsAreFreedWithTheirItemUnlessOnlyReferred) {
  struct TProbe : TObject {
    explicit TProbe(int* n) : N(n) {}
    ~TProbe() override { ++*N; }
    int* N;
  };
  int freed = 0;
  TProbe kept(&freed);
  TIWTreeViewItem* a = Add(nullptr, "a");
  a->SetData(std::make_unique<TProbe>(&freed));
  Add(a, "a1")->SetDataRef(&kept);
  EXPECT_NE(dynamic_cast<TProbe*>(a->Data()), nullptr);
  a->Free();
  EXPECT_EQ(freed, 1);
}

TEST_F(TreeModel, ItemsOfAnotherTreeAreRefused) {
  TIWTreeView other(nullptr);
  TIWTreeViewItem* foreign = other.Items().Add();
  EXPECT_THROW(tree->Items().Add(foreign), EListError);
  EXPECT_THROW(tree->SetSelected(foreign), EListError);
  EXPECT_EQ(tree->Items().IndexOf(foreign), -1);
}

// ---- incremental answers

class TBigTreeForm : public TProbeForm {
 public:
  explicit TBigTreeForm(TComponent* owner) : TProbeForm(owner) {
    for (int g = 0; g < 1000; ++g) {
      TIWTreeViewItem* group = tvTree->Items().Add();
      group->SetCaption("group " + std::to_string(g));
      group->SetImageFileName("/files/groups.gif");
      group->SetExpandedImageFileName("/files/groups.gif");
      group->SetLeafImageFileName("/files/groups.gif");
      for (int i = 0; i < 10; ++i) {
        TIWTreeViewItem* leaf = tvTree->Items().Add(group);
        leaf->SetCaption("item " + std::to_string(g) + "." + std::to_string(i));
        leaf->SetLeafImageFileName("/files/user.gif");
      }
    }
    tvTree->SetOnTreeItemClick([this](TObject*, TIWTreeViewItem* item) {
      if (FLast) {
        FLast->Font().SetColor(clBlue);
        FLast->SetCaption("plain");
      }
      item->Font().SetColor(clWhite);
      item->SetCaption("<span style=\"background-color:blue\">hi</span>");
      tvTree->SetSelected(item);
      FLast = item;
    });
  }
  TIWTreeViewItem* FLast = nullptr;
};

class TreeAnswers : public ::testing::Test {
 protected:
  TreeAnswers() : s([] { return CreateIWForm<TBigTreeForm>(); }) {
    s.Load();
    form = static_cast<TBigTreeForm*>(s.ActiveForm());
  }
  TIWTreeViewItem* At(int i) { return form->tvTree->Items()[i]; }
  TIWTestSession s;
  TBigTreeForm* form;
};

TEST_F(TreeAnswers, AClickInALargeTreeAnswersWithTheChangedRowsOnly) {
  ASSERT_EQ(form->tvTree->Items().Count(), 11000);
  ASSERT_GT(s.Page().size(), 1000000u);
  s.ClickItem("tvTree", *At(5000));
  const TIWAnswer& a = s.ClickItem("tvTree", *At(7000));
  EXPECT_EQ(a.Kind, TIWAnswer::akChanges);
  EXPECT_LT(a.Body.size(), 1500u) << a.Body;
  const std::string old = "id=\"TVTREE-" + std::to_string(At(5000)->Id()) + "-r\"";
  const std::string now = "id=\"TVTREE-" + std::to_string(At(7000)->Id()) + "-r\"";
  EXPECT_TRUE(Contains(a.Body, old));
  EXPECT_TRUE(Contains(a.Body, now));
  // The item's font colours its caption only, never the row (and so not the expander).
  EXPECT_TRUE(Contains(a.Body, "<span class=\"zam-cap\" style=\"color:#0000FF;\">plain"));
  EXPECT_TRUE(Contains(a.Body, "<span class=\"zam-cap\" style=\"color:#FFFFFF;\">"));
  int rows = 0;
  for (std::size_t at = a.Body.find("class=\"zam-item"); at != std::string::npos;
       at = a.Body.find("class=\"zam-item", at + 1), ++rows)
    EXPECT_EQ(a.Body.substr(at, a.Body.find('>', at) - at).find("style="), std::string::npos);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(Contains(a.Body, "aria-selected=\"true\""));
}

// The page's morph extension inserts an out-of-band element itself, not its children: the
// appended item's own <li> must carry the swap, or it lands as a list inside the list.
TEST(TreeAppend, TheFirstItemsOfAnEmptyTreeArriveOneListLevelDeep) {
  struct TCase {
    const char* name;
    int children;
  };
  for (const TCase& c : {TCase{"a leaf", 0}, TCase{"an item with children", 2}}) {
    SCOPED_TRACE(c.name);
    TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
    s.Load();
    auto* form = static_cast<TProbeForm*>(s.ActiveForm());
    ASSERT_EQ(form->tvTree->Items().Count(), 0);
    TIWTreeViewItem* first = nullptr;
    form->btGo->SetOnClick([&](TObject*) {
      first = form->tvTree->Items().Add();
      first->SetCaption("first");
      for (int i = 0; i < c.children; ++i) form->tvTree->Items().Add(first)->SetCaption("child");
    });
    const TIWAnswer& a = s.Click("btGo");
    ASSERT_EQ(a.Kind, TIWAnswer::akChanges);
    const std::string li =
        "<li hx-swap-oob=\"beforeend:#TVTREE-c\" id=\"TVTREE-" + std::to_string(first->Id()) + "\"";
    EXPECT_TRUE(Contains(a.Body, li)) << a.Body;
    // The only list in the answer is the item's own group of children.
    std::size_t lists = 0;
    for (std::size_t at = a.Body.find("<ul"); at != std::string::npos;
         at = a.Body.find("<ul", at + 1))
      ++lists;
    EXPECT_EQ(lists, c.children ? 1u : 0u) << a.Body;
    if (c.children)
      EXPECT_TRUE(Contains(
          a.Body, "<ul id=\"TVTREE-" + std::to_string(first->Id()) + "-c\" role=\"group\">"));
  }
}

TEST_F(TreeAnswers, AddedAndFreedItemsTravelAsAppendsAndRemovals) {
  TIWTreeViewItem* group = At(0);
  TIWTreeViewItem* leaf = At(1);
  form->btGo->SetOnClick([&](TObject*) {
    form->tvTree->Items().Add(group)->SetCaption("new child");
    leaf->Free();
  });
  const std::uint32_t leafId = leaf->Id();
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_LT(a.Body.size(), 1000u) << a.Body;
  EXPECT_TRUE(
      Contains(a.Body, "hx-swap-oob=\"beforeend:#TVTREE-" + std::to_string(group->Id()) + "-c\""));
  EXPECT_TRUE(Contains(a.Body, "new child"));
  EXPECT_TRUE(
      Contains(a.Body, "<li id=\"TVTREE-" + std::to_string(leafId) + "\" hx-swap-oob=\"delete\">"));
}

TEST_F(TreeAnswers, AFirstChildResendsItsParentAndARebuildResendsTheTree) {
  TIWTreeViewItem* leaf = At(1);
  form->btGo->SetOnClick(
      [&](TObject*) { form->tvTree->Items().Add(leaf)->SetCaption("grandchild"); });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_TRUE(Contains(
      a.Body, "<li hx-swap-oob=\"outerHTML\" id=\"TVTREE-" + std::to_string(leaf->Id()) + "\""));
  EXPECT_TRUE(Contains(a.Body, "grandchild"));

  form->btGo->SetOnClick([&](TObject*) {
    form->tvTree->Items().Clear();
    form->tvTree->Items().Add()->SetCaption("only");
  });
  const TIWAnswer& b = s.Click("btGo");
  EXPECT_TRUE(Contains(b.Body, "id=\"TVTREE\""));
  EXPECT_TRUE(Contains(b.Body, "only"));
  EXPECT_FALSE(Contains(b.Body, "group 1"));
}

TEST_F(TreeAnswers, ExpandedItemsComeBackFromTheBrowserAndStayOnRebuild) {
  const std::string ids =
      std::to_string(At(0)->Id()) + "," + std::to_string(At(11)->Id()) + ",99999999";
  s.SetValue("tvTree", ids);
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_TRUE(At(0)->Expanded());
  EXPECT_TRUE(At(11)->Expanded());
  EXPECT_FALSE(At(22)->Expanded());
  EXPECT_FALSE(Contains(a.Body, "TVTREE"));  // the browser has them so
  s.Load();
  auto row = [&](TIWTreeViewItem* item) {
    const std::string id = "id=\"TVTREE-" + std::to_string(item->Id()) + "-r\"";
    const std::size_t at = s.Page().find(id);
    return at == std::string::npos ? std::string()
                                   : s.Page().substr(at, s.Page().find('>', at) - at);
  };
  EXPECT_TRUE(Contains(row(At(0)), "aria-expanded=\"true\"")) << row(At(0));
  EXPECT_TRUE(Contains(row(At(22)), "aria-expanded=\"false\"")) << row(At(22));
  EXPECT_FALSE(Contains(row(At(1)), "aria-expanded")) << row(At(1));  // a leaf
}

}  // namespace
