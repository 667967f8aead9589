// The tree model (flat order, parents, freeing, selection) and its incremental answers.
#include <gtest/gtest.h>

#include <map>
#include <regex>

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

// ---- children added as keys

// Makes "k<key>" leaves; counts what it made.
class TKeyMaker : public TIWTreeViewItemMaker {
 public:
  explicit TKeyMaker(int& made) : FMade(made) {}
  void MakeItem(TIWTreeViewItem& item, std::uint32_t key) override {
    item.SetCaption(std::string("k").append(std::to_string(key)));
    ++FMade;
  }

 private:
  int& FMade;
};

TEST_F(TreeModel, ChildrenAddedAsKeysTakeTheirPositionsAndAreMadeOnlyWhenAskedFor) {
  int made = 0;
  tree->SetItemMaker(std::make_unique<TKeyMaker>(made));
  TIWTreeViewItem* a = Add(nullptr, "a");
  TIWTreeViewItem* b = Add(nullptr, "b");
  tree->Items().AddDeferred(a, 1);
  tree->Items().AddDeferred(a, 2);
  TIWTreeViewItem* b1 = Add(b, "b1");
  tree->Items().AddDeferred(b, 3);  // not after its own run: made at once
  tree->Items().AddDeferred(a, 4);  // a has a run already: made at once, after it
  EXPECT_EQ(made, 2);
  EXPECT_EQ(tree->Items().Count(), 7);
  EXPECT_EQ(tree->Items().MadeCount(), 5);
  EXPECT_EQ(b1->Index(), 4);
  EXPECT_EQ(a->ChildCount(), 3);
  EXPECT_TRUE(a->HasDeferredChildren());
  // Walking sees every position, in order, and makes nothing.
  std::vector<std::string> walked;
  tree->Items().Walk(
      [&](TIWTreeViewItem& item) {
        walked.push_back(item.Caption());
        return true;
      },
      [&](TIWTreeViewItem& parent, std::uint32_t, std::span<const std::uint32_t> keys) {
        for (std::uint32_t key : keys)
          walked.push_back(parent.Caption() + "/" + std::to_string(key));
        return true;
      },
      [&](std::uint32_t, std::uint32_t, const std::uint32_t*, size_t) {
        ADD_FAILURE() << "no top-level keys here";
        return true;
      });
  EXPECT_EQ(walked, (std::vector<std::string>{"a", "b", "a/1", "a/2", "b1", "k3", "k4"}));
  EXPECT_EQ(made, 2);
  // Asking for one makes its run, in place, with ids in position order.
  TIWTreeViewItem* k2 = tree->Items()[3];
  EXPECT_EQ(made, 4);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "k1", "k2", "b1", "k3", "k4"}));
  EXPECT_EQ(k2->Parent(), a);
  EXPECT_EQ(a->Child(1), k2);
  EXPECT_EQ(a->Child(2)->Caption(), "k4");
  EXPECT_LT(tree->Items()[2]->Id(), k2->Id());
  EXPECT_LT(k2->Id(), b1->Id());
  EXPECT_FALSE(a->HasDeferredChildren());
}

TEST_F(TreeModel, ChildrenAddedAsKeysGoWithTheirParentAndAreFoundById) {
  int made = 0;
  tree->SetItemMaker(std::make_unique<TKeyMaker>(made));
  TIWTreeViewItem* a = Add(nullptr, "a");
  for (std::uint32_t k = 1; k <= 3; ++k) tree->Items().AddDeferred(a, k);
  TIWTreeViewItem* b = Add(nullptr, "b");
  for (std::uint32_t k = 4; k <= 5; ++k) tree->Items().AddDeferred(b, k);
  // Ids run a, its three, b, its two: the last of b's is found, and made with its run only.
  TIWTreeViewItem* k5 = tree->Items().FindById(b->Id() + 2);
  ASSERT_NE(k5, nullptr);
  EXPECT_EQ(k5->Caption(), "k5");
  EXPECT_EQ(made, 2);
  EXPECT_EQ(k5->Index(), 6);
  a->Free();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "k4", "k5"}));
  EXPECT_EQ(made, 2);
  tree->Items().DropDeferred(b);  // made ones stay
  EXPECT_EQ(tree->Items().Count(), 3);
  TIWTreeViewItem* c = Add(nullptr, "c");
  tree->Items().AddDeferred(c, 9);
  tree->Items().DropDeferred(c);
  EXPECT_FALSE(c->HasChildren());
  EXPECT_EQ(tree->Items().Count(), 4);
  tree->Items().Clear();
  EXPECT_EQ(tree->Items().Count(), 0);
  EXPECT_THROW(TIWTreeView(nullptr).Items().AddDeferred(nullptr, 1), EListError);
}

TEST_F(TreeModel, TopLevelKeysAndTheirChildKeysStandInOrderAndAreMadeOneAtATime) {
  int made = 0;
  tree->SetItemMaker(std::make_unique<TKeyMaker>(made));
  TIWTreeViewItems& items = tree->Items();
  items.AddDeferred(nullptr, 10);
  items.AddDeferredChild(11);
  items.AddDeferredChild(12);
  items.AddDeferred(nullptr, 20);
  TIWTreeViewItem* m = Add(nullptr, "m");
  items.AddDeferred(nullptr, 30);
  items.AddDeferredChild(31);
  EXPECT_TRUE(items.LastIsTopKey());
  EXPECT_EQ(items.Count(), 7);
  EXPECT_EQ(items.MadeCount(), 1);
  EXPECT_EQ(m->Index(), 4);
  std::uint32_t key = 0;
  EXPECT_TRUE(items.KeyAt(2, key));
  EXPECT_EQ(key, 12u);
  EXPECT_FALSE(items.KeyAt(4, key));
  std::vector<std::string> walked;
  items.Walk(
      [&](TIWTreeViewItem& item) {
        walked.push_back(item.Caption());
        return true;
      },
      [&](TIWTreeViewItem&, std::uint32_t, std::span<const std::uint32_t>) { return true; },
      [&](std::uint32_t, std::uint32_t top, const std::uint32_t* children, size_t count) {
        walked.push_back(std::to_string(top).append("/").append(std::to_string(count)));
        for (size_t k = 0; k < count; ++k)
          walked.push_back(std::string(" ").append(std::to_string(children[k])));
        return true;
      });
  EXPECT_EQ(walked, (std::vector<std::string>{"10/2", " 11", " 12", "20/0", "m", "30/1", " 31"}));
  EXPECT_EQ(made, 0);
  // One key is made, its children staying keys under it and the keys around it staying too.
  TIWTreeViewItem* k20 = items[3];
  EXPECT_EQ(made, 1);
  EXPECT_EQ(k20->Caption(), "k20");
  EXPECT_EQ(k20->Index(), 3);
  TIWTreeViewItem* k10 = items[0];
  EXPECT_EQ(made, 2);
  EXPECT_EQ(k10->ChildCount(), 2);
  EXPECT_TRUE(k10->HasDeferredChildren());
  EXPECT_EQ(items[2]->Caption(), "k12");
  EXPECT_EQ(items[2]->Parent(), k10);
  EXPECT_EQ(items.FindById(m->Id() + 2)->Caption(), "k31");  // made with its parent
  EXPECT_EQ(Captions(), (std::vector<std::string>{"k10", "k11", "k12", "k20", "m", "k30", "k31"}));
  EXPECT_LT(k10->Id(), k20->Id());
  EXPECT_LT(k20->Id(), m->Id());
}

// Both trees hold the same rows, made as they are read: captions, ids and parents.
void ExpectSameRows(const TIWTreeView& bulk, const TIWTreeView& single) {
  ASSERT_EQ(bulk.Items().Count(), single.Items().Count());
  for (int i = 0; i < bulk.Items().Count(); ++i) {
    TIWTreeViewItem* a = bulk.Items()[i];
    TIWTreeViewItem* b = single.Items()[i];
    EXPECT_EQ(a->Caption(), b->Caption()) << i;
    EXPECT_EQ(a->Id(), b->Id()) << i;
    EXPECT_EQ(a->Parent() ? a->Parent()->Index() : -1, b->Parent() ? b->Parent()->Index() : -1)
        << i;
  }
}

// Top-level keys with their children in one go stand as the same keys added one by one,
// after a run of keys, after a made item, and made at once where the filter cannot read keys.
TEST(TreeKeys, TopLevelKeysAddedInOneGoStandAsKeysAddedOneByOne) {
  struct TCase {
    const char* name;
    bool keyFilter;
  };
  for (const TCase& c : {TCase{"filter reads keys", true}, TCase{"filter reads items", false}}) {
    SCOPED_TRACE(c.name);
    int made = 0;
    TIWTreeView bulk(nullptr), single(nullptr);
    for (TIWTreeView* t : {&bulk, &single}) {
      t->SetItemMaker(std::make_unique<TKeyMaker>(made));
      if (c.keyFilter)
        t->SetItemFilter([](const TIWTreeViewItem&) { return true; },
                         [](std::uint32_t) { return true; });
      else
        t->SetItemFilter([](const TIWTreeViewItem&) { return true; });
      t->Items().AddDeferred(nullptr, 1);
    }
    // keys 10 (children 11, 12), 20, 30 (child 31); then an item; then 40 (child 41).
    const std::vector<std::uint32_t> keys = {10, 20, 30}, ends = {2, 2, 3}, children = {11, 12, 31};
    bulk.Items().AddDeferredTops(keys, ends, children);
    bulk.Items().Add(nullptr)->SetCaption("m");
    bulk.Items().AddDeferredTops({40}, {1}, {41});
    bulk.Items().AddDeferredTops({}, {}, {});
    TIWTreeViewItems& one = single.Items();
    auto top = [&](std::uint32_t key) {
      one.AddDeferred(nullptr, key);
      return one.Items(one.Count() - 1);
    };
    auto child = [&](std::uint32_t key) {
      if (one.LastIsTopKey()) {
        one.AddDeferredChild(key);
        return;
      }
      TIWTreeViewItem* parent = one.Items(one.Count() - 1);
      while (parent->Parent()) parent = parent->Parent();
      one.AddDeferred(parent, key);
    };
    top(10), child(11), child(12), top(20), top(30), child(31);
    one.Add(nullptr)->SetCaption("m");
    top(40), child(41);

    EXPECT_EQ(bulk.Items().MadeCount(), c.keyFilter ? 1 : 6);
    ExpectSameRows(bulk, single);
  }
  int made = 0;
  TIWTreeView tree(nullptr);
  tree.SetItemMaker(std::make_unique<TKeyMaker>(made));
  EXPECT_THROW(tree.Items().AddDeferredTops({1, 2}, {1}, {3}), EListError);
}

// Trees over one set of shared key arrays read them as keys of their own: rows made at the
// front, in the middle and at the end, a key dropped and keys added change that tree alone
// and never the arrays, and each tree reads as one built by adding the keys one by one.
TEST(TreeKeys, TreesSharingKeyArraysChangeApartAndReadAsTreesOfTheirOwn) {
  using TKeys = std::vector<std::uint32_t>;
  const auto keys = std::make_shared<const TKeys>(TKeys{10, 20, 30, 40, 50});
  const auto ends = std::make_shared<const TKeys>(TKeys{2, 2, 3, 5, 5});
  const auto children = std::make_shared<const TKeys>(TKeys{11, 12, 31, 41, 42});
  const TKeys keysBefore = *keys, endsBefore = *ends, childrenBefore = *children;
  int made = 0;
  auto filtered = [&](TIWTreeView& t) {
    t.SetItemMaker(std::make_unique<TKeyMaker>(made));
    t.SetItemFilter([](const TIWTreeViewItem&) { return true; },
                    [](std::uint32_t) { return true; });
  };
  TIWTreeView a(nullptr), b(nullptr), single(nullptr);
  for (TIWTreeView* t : {&a, &b, &single}) filtered(*t);
  a.Items().ShareDeferredTops(keys, ends, children);
  b.Items().ShareDeferredTops(keys, ends, children);
  single.Items().AddDeferredTops(*keys, *ends, *children);

  // In a: the first row, a child in the middle (its parent is made), the last row; a key
  // dropped; a key added after the shared run, with a child.
  for (TIWTreeView* t : {&a, &single}) {
    TIWTreeViewItems& items = t->Items();
    items.Items(0);
    items.Items(7);                                           // k41, under k40
    items.Items(items.Count() - 1);                           // k50
    EXPECT_TRUE(items.DropTopKey(items.Items(0)->Id() + 4));  // k30 and its child
    items.AddDeferred(nullptr, 60);
    items.AddDeferredChild(61);
  }
  ExpectSameRows(a, single);
  EXPECT_EQ(a.Items().Count(), 10);
  EXPECT_EQ(*keys, keysBefore);
  EXPECT_EQ(*ends, endsBefore);
  EXPECT_EQ(*children, childrenBefore);
  // b saw none of it.
  std::vector<std::string> captions;
  for (int i = 0; i < b.Items().Count(); ++i) captions.push_back(b.Items()[i]->Caption());
  EXPECT_EQ(captions, (std::vector<std::string>{"k10", "k11", "k12", "k20", "k30", "k31", "k40",
                                                "k41", "k42", "k50"}));
  EXPECT_THROW(b.Items().ShareDeferredTops(keys, ends, nullptr), EListError);

  // Children shared under made rows: a stretch each; one more child copies that run only.
  TIWTreeView c(nullptr), d(nullptr), one(nullptr);
  for (TIWTreeView* t : {&c, &d, &one}) {
    filtered(*t);
    for (const char* name : {"p", "q"}) t->Items().Add(nullptr)->SetCaption(name);
  }
  for (TIWTreeView* t : {&c, &d}) {
    t->Items().ShareDeferredChildren(t->Items()[0], children, 0, 3);
    t->Items().ShareDeferredChildren(t->Items()[1], children, 3, 5);
  }
  for (int k = 0; k < 5; ++k) one.Items().AddDeferred(one.Items()[k < 3 ? 0 : 1], (*children)[k]);
  c.Items().AddDeferred(c.Items()[1], 99);
  one.Items().AddDeferred(one.Items()[1], 99);
  ExpectSameRows(c, one);
  EXPECT_EQ(d.Items().Count(), 7);
  EXPECT_EQ(d.Items()[6]->Caption(), "k42");
  EXPECT_EQ(*children, childrenBefore);
}

// Children in one go stand as children added one by one: a fresh run, a run gone on with,
// and keys made at once under a parent whose run is no longer the last.
TEST(TreeKeys, ChildKeysAddedInOneGoStandAsKeysAddedOneByOne) {
  int made = 0;
  TIWTreeView bulk(nullptr), single(nullptr);
  std::vector<TIWTreeViewItem*> tops[2];
  for (TIWTreeView* t : {&bulk, &single}) {
    t->SetItemMaker(std::make_unique<TKeyMaker>(made));
    for (const char* c : {"a", "b"}) {
      TIWTreeViewItem* item = t->Items().Add(nullptr);
      item->SetCaption(c);
      tops[t == &single].push_back(item);
    }
  }
  const std::uint32_t a1[] = {1, 2, 3}, a2[] = {4}, b1[] = {5, 6}, a3[] = {7, 8};
  struct TRun {
    int parent;
    const std::uint32_t* keys;
    size_t count;
  };
  for (const TRun& r : {TRun{0, a1, 3}, TRun{0, a2, 1}, TRun{1, b1, 2}, TRun{0, a3, 2}}) {
    bulk.Items().AddDeferredChildren(tops[0][static_cast<size_t>(r.parent)], r.keys, r.count);
    for (size_t k = 0; k < r.count; ++k)
      single.Items().AddDeferred(tops[1][static_cast<size_t>(r.parent)], r.keys[k]);
  }
  EXPECT_EQ(bulk.Items().MadeCount(), single.Items().MadeCount());
  ExpectSameRows(bulk, single);
  EXPECT_THROW(bulk.Items().AddDeferredChildren(nullptr, a1, 3), EListError);
}

TEST_F(TreeModel, ATopLevelKeyDroppedTakesItsChildrenAndLeavesTheOthersAlone) {
  int made = 0;
  tree->SetItemMaker(std::make_unique<TKeyMaker>(made));
  TIWTreeViewItems& items = tree->Items();
  std::vector<std::uint32_t> ids;
  for (std::uint32_t k = 1; k <= 4; ++k) {
    ids.push_back(items.NextId());
    items.AddDeferred(nullptr, k * 10);
    items.AddDeferredChild(k * 10 + 1);
  }
  EXPECT_FALSE(items.DropTopKey(ids[1] + 1));  // a child's id
  EXPECT_TRUE(items.DropTopKey(ids[1]));
  EXPECT_FALSE(items.DropTopKey(ids[1]));
  EXPECT_TRUE(items.DropTopKey(ids[3]));
  EXPECT_EQ(items.Count(), 4);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"k10", "k11", "k30", "k31"}));
  EXPECT_EQ(items.FindById(ids[2])->Index(), 2);
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  EXPECT_THROW(items.AddDeferredChild(1), EListError);
}

// ---- incremental answers

// The element id of an item and the out-of-band target of its row.
std::string ItemElt(const TIWTreeViewItem& item) {
  return "TVTREE-" + std::to_string(item.Id());
}
std::string RowSwap(const TIWTreeViewItem& item) {
  return "hx-swap-oob=\"outerHTML:#" + ItemElt(item) + ">.zam-item\"";
}
// The opening tag of the item's row in `html` (a page, an item's element or a row sent on
// its own), or "" when the item is not there.
std::string RowOf(const std::string& html, const TIWTreeViewItem& item) {
  std::size_t at = html.find(RowSwap(item));
  if (at != std::string::npos) {
    at = html.rfind("<div", at);
  } else {
    const std::size_t li = html.find("id=\"" + ItemElt(item) + "\"");
    if (li == std::string::npos) return {};
    at = html.find("<div", li);
  }
  // A row's tag is always followed by a child element; its swap's selector holds a '>'.
  return html.substr(at, html.find("><", at) - at);
}
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// 1,000 expanded groups of ten leaves each, highlighted the way the package's forms do; the
// whole tree in the page.
class TBigTreeForm : public TProbeForm {
 public:
  explicit TBigTreeForm(TComponent* owner) : TProbeForm(owner) {
    tvTree->SetWindowRows(0);
    for (int g = 0; g < 1000; ++g) {
      TIWTreeViewItem* group = tvTree->Items().Add();
      group->SetCaption("group " + std::to_string(g));
      group->SetImageFileName("/files/groups.gif");
      group->SetExpandedImageFileName("/files/groups.gif");
      group->SetLeafImageFileName("/files/groups.gif");
      group->SetExpanded(true);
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
  EXPECT_LT(a.Body.size(), 1000u) << a.Body;
  EXPECT_TRUE(Contains(a.Body, RowSwap(*At(5000)))) << a.Body;
  EXPECT_TRUE(Contains(a.Body, RowSwap(*At(7000)))) << a.Body;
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

// A row names its image only when it is not the one the tree's element names for all rows
// of its level.
TEST_F(TreeAnswers, CommonImagesAreNamedOnceAndOthersPerRow) {
  const std::string& page = s.Page();
  EXPECT_EQ(Count(page, "/files/groups.gif"), 1u);
  EXPECT_EQ(Count(page, "/files/user.gif"), 1u);
  EXPECT_TRUE(Contains(
      page,
      "--zam-img:url(&quot;/files/groups.gif&quot;);--zam-img2:url(&quot;/files/user.gif&quot;)"));
  EXPECT_FALSE(Contains(RowOf(page, *At(0)), "zam-ni")) << RowOf(page, *At(0));
  EXPECT_FALSE(Contains(RowOf(page, *At(1)), "zam-ni")) << RowOf(page, *At(1));
  form->btGo->SetOnClick([&](TObject*) {
    At(2)->SetLeafImageFileName("/files/other.gif");
    At(3)->SetLeafImageFileName("");
  });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_TRUE(Contains(a.Body, "<img src=\"/files/other.gif\" alt=\"\">")) << a.Body;
  EXPECT_TRUE(Contains(RowOf(a.Body, *At(2)), "zam-ni"));
  EXPECT_TRUE(Contains(RowOf(a.Body, *At(3)), "zam-ni"));  // no image at all
}

// The page's morph extension inserts an out-of-band element itself, not its children: the
// appended item's own <li> must carry the swap, or it lands as a list inside the list.
TEST(TreeAppend, TheFirstItemsOfAnEmptyTreeArriveOneListLevelDeep) {
  struct TCase {
    const char* name;
    int children;
  };
  for (const TCase& c : {TCase{"a leaf", 0}, TCase{"an expanded item with children", 2}}) {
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
      if (c.children) first->SetExpanded(true);
    });
    const TIWAnswer& a = s.Click("btGo");
    ASSERT_EQ(a.Kind, TIWAnswer::akChanges);
    const std::string li = "<li hx-swap-oob=\"beforeend:#TVTREE-c\" id=\"" + ItemElt(*first) + "\"";
    EXPECT_TRUE(Contains(a.Body, li)) << a.Body;
    // The only list in the answer is the item's own group of children.
    EXPECT_EQ(Count(a.Body, "<ul"), c.children ? 1u : 0u) << a.Body;
    EXPECT_EQ(Count(a.Body, "<ul role=\"group\"><li id="), c.children ? 1u : 0u) << a.Body;
    EXPECT_EQ(Count(a.Body, ">child<"), static_cast<std::size_t>(c.children)) << a.Body;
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
  EXPECT_TRUE(Contains(a.Body, "hx-swap-oob=\"beforeend:#" + ItemElt(*group) + ">ul\""));
  EXPECT_TRUE(Contains(a.Body, "new child"));
  EXPECT_TRUE(
      Contains(a.Body, "<li id=\"TVTREE-" + std::to_string(leafId) + "\" hx-swap-oob=\"delete\">"));
}

TEST_F(TreeAnswers, AFirstChildMakesALeafACollapsedBranchAndARebuildResendsTheTree) {
  TIWTreeViewItem* leaf = At(1);
  TIWTreeViewItem* grandchild = nullptr;
  form->btGo->SetOnClick([&](TObject*) {
    grandchild = form->tvTree->Items().Add(leaf);
    grandchild->SetCaption("grandchild");
  });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_TRUE(Contains(a.Body, RowSwap(*leaf))) << a.Body;
  EXPECT_TRUE(Contains(a.Body, "aria-expanded=\"false\"><span class=\"zam-exp\">")) << a.Body;
  EXPECT_FALSE(Contains(a.Body, "grandchild")) << a.Body;
  const TIWAnswer& opened = s.ExpandItem("tvTree", *leaf);
  EXPECT_TRUE(Contains(opened.Body, "<li hx-swap-oob=\"outerHTML\" id=\"" + ItemElt(*leaf) + "\""))
      << opened.Body;
  EXPECT_TRUE(Contains(opened.Body, "grandchild"));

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
  EXPECT_TRUE(Contains(RowOf(s.Page(), *At(0)), "aria-expanded=\"true\""))
      << RowOf(s.Page(), *At(0));
  EXPECT_TRUE(Contains(RowOf(s.Page(), *At(22)), "aria-expanded=\"false\""));
  EXPECT_FALSE(Contains(RowOf(s.Page(), *At(1)), "aria-expanded"));  // a leaf
  EXPECT_EQ(RowOf(s.Page(), *At(23)), "");                           // inside a collapsed group
}

// ---- branches the page has not loaded

// a (a1, a2 (a2x)), b (b1), c; collapsed, on a form with a second tree whose ids run past
// the first one's.
class TreeLoading : public ::testing::Test {
 protected:
  TreeLoading()
      : s([this] {
          auto* f = CreateIWForm<TProbeForm>();
          tree = f->tvTree;
          a = Add(nullptr, "a");
          a1 = Add(a, "a1");
          a2 = Add(a, "a2");
          a2x = Add(a2, "a2x");
          b = Add(nullptr, "b");
          b1 = Add(b, "b1");
          c = Add(nullptr, "c");
          other = f->Add<TIWTreeView>("tvOther");
          for (int i = 0; i < 20; ++i)
            other->Items().Add(other->Items().Count() ? other->Items()[0] : nullptr);
          f->SetOnRender([this](TObject*) { ++renders; });
          return f;
        }) {
    s.Load();
  }
  TIWTreeViewItem* Add(TIWTreeViewItem* parent, const char* caption) {
    TIWTreeViewItem* item = tree->Items().Add(parent);
    item->SetCaption(caption);
    return item;
  }
  static bool Has(const std::string& html, const char* caption) {
    return Contains(html, std::string(">") + caption + "</span>");
  }
  TIWTestSession s;
  TIWTreeView* tree = nullptr;
  TIWTreeView* other = nullptr;
  TIWTreeViewItem *a, *a1, *a2, *a2x, *b, *b1, *c;
  int renders = 0;
};

TEST_F(TreeLoading, ACollapsedBranchIsSentWithoutItsChildrenUntilTheBrowserExpandsIt) {
  for (const char* shown : {"a", "b", "c"}) EXPECT_TRUE(Has(s.Page(), shown)) << shown;
  for (const char* hidden : {"a1", "a2", "a2x", "b1"})
    EXPECT_FALSE(Has(s.Page(), hidden)) << hidden;
  EXPECT_TRUE(Contains(RowOf(s.Page(), *a), "aria-expanded=\"false\""));
  EXPECT_TRUE(Contains(s.Page(), "<span class=\"zam-exp\"></span><span class=\"zam-cap\">a<"));

  const int before = renders;
  const TIWAnswer& x = s.ExpandItem("tvTree", *a);
  ASSERT_EQ(x.Kind, TIWAnswer::akChanges);
  EXPECT_EQ(renders, before);  // a light event: no OnRender
  EXPECT_TRUE(a->Expanded());
  // Exactly the item with its children, each in its own state: a2 a collapsed branch.
  EXPECT_EQ(Count(x.Body, "<li"), 3u) << x.Body;
  EXPECT_TRUE(Contains(RowOf(x.Body, *a), "aria-expanded=\"true\""));
  EXPECT_TRUE(Has(x.Body, "a1") && Has(x.Body, "a2")) << x.Body;
  EXPECT_TRUE(Contains(RowOf(x.Body, *a2), "aria-expanded=\"false\"")) << x.Body;
  EXPECT_FALSE(Has(x.Body, "a2x") || Has(x.Body, "b1")) << x.Body;

  // Loaded once: a page built later shows the branch open with its children.
  EXPECT_EQ(s.ExpandItem("tvTree", *a).Body, "");
  s.Load();
  EXPECT_TRUE(Has(s.Page(), "a1") && Has(s.Page(), "a2"));
  EXPECT_FALSE(Has(s.Page(), "a2x"));
}

TEST(TreeKeys, ABranchOfKeysOpensInTheBrowserAsABranchOfItemsDoes) {
  // The same tree twice, b's children made at once and as keys: the page and the answer to
  // opening b are the same bytes.
  std::string pages[2], answers[2];
  for (int keys = 0; keys < 2; ++keys) {
    int made = 0;
    TIWTreeView* tree = nullptr;
    TIWTestSession s([&] {
      auto* f = CreateIWForm<TProbeForm>();
      tree = f->tvTree;
      tree->SetItemMaker(std::make_unique<TKeyMaker>(made));
      tree->Items().Add()->SetCaption("a");
      TIWTreeViewItem* b = tree->Items().Add();
      b->SetCaption("b");
      for (std::uint32_t k = 1; k <= 3; ++k)
        if (keys)
          tree->Items().AddDeferred(b, k);
        else
          tree->Items().Add(b)->SetCaption(std::string("k").append(std::to_string(k)));
      return f;
    });
    s.Load();
    const std::string& page = s.Page();
    pages[keys] = page.substr(page.find("id=\"TVTREE\""));
    pages[keys].resize(pages[keys].find("</main>"));
    EXPECT_EQ(made, 0);
    answers[keys] = s.ExpandItem("tvTree", *tree->Items()[1]).Body;
    EXPECT_EQ(made, keys ? 3 : 0);
  }
  EXPECT_EQ(pages[1], pages[0]);
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_TRUE(Contains(answers[1], ">k3</span>")) << answers[1];
}

TEST(TreeKeys, KeysAddedUnderABranchTheBrowserHasOpenAreSentWithIt) {
  // A rebuild frees an open branch's children and adds them again as keys: the browser's
  // list of them must not stay empty.
  int made = 0;
  TIWTreeView* tree = nullptr;
  TIWTreeViewItem* b = nullptr;
  TIWTestSession s([&] {
    auto* f = CreateIWForm<TProbeForm>();
    tree = f->tvTree;
    tree->SetItemMaker(std::make_unique<TKeyMaker>(made));
    tree->Items().Add()->SetCaption("a");
    b = tree->Items().Add();
    b->SetCaption("b");
    tree->Items().Add(b)->SetCaption("old");
    f->btGo->SetOnClick([&](TObject*) {
      b->Child(0)->Free();
      for (std::uint32_t k = 1; k <= 2; ++k) tree->Items().AddDeferred(b, k);
    });
    return f;
  });
  s.Load();
  ASSERT_TRUE(Contains(s.ExpandItem("tvTree", *b).Body, ">old</span>"));
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_TRUE(Contains(a.Body, ">k1</span>") && Contains(a.Body, ">k2</span>")) << a.Body;
  EXPECT_FALSE(Contains(a.Body, ">old</span>"));
  EXPECT_EQ(made, 2);
}

TEST_F(TreeLoading, ChangesInsideACollapsedBranchShowOnceItIsExpanded) {
  TIWTreeViewItem* b2 = nullptr;
  auto* form = static_cast<TProbeForm*>(s.ActiveForm());
  form->btGo->SetOnClick([&](TObject*) {
    b1->SetCaption("b1 renamed");
    tree->SetSelected(b1);
    b2 = Add(b, "b2");
    a2x->Free();
  });
  const TIWAnswer& changed = s.Click("btGo");
  // Nothing to send for items the browser has not got.
  EXPECT_FALSE(Contains(changed.Body, "TVTREE")) << changed.Body;

  const TIWAnswer& x = s.ExpandItem("tvTree", *b);
  EXPECT_TRUE(Contains(RowOf(x.Body, *b1), "aria-selected=\"true\"")) << x.Body;
  EXPECT_TRUE(Has(x.Body, "b1 renamed") && Has(x.Body, "b2")) << x.Body;

  // Once loaded, the branch's items travel as rows, appends and removals again.
  form->btGo->SetOnClick([&](TObject*) {
    b1->SetCaption("b1 again");
    Add(b, "b3");
    b2->Free();
  });
  const std::uint32_t b2Id = b2->Id();
  const TIWAnswer& y = s.Click("btGo");
  EXPECT_TRUE(Contains(y.Body, RowSwap(*b1))) << y.Body;
  EXPECT_TRUE(Has(y.Body, "b1 again"));
  EXPECT_TRUE(Contains(y.Body, "hx-swap-oob=\"beforeend:#" + ItemElt(*b) + ">ul\""));
  EXPECT_TRUE(
      Contains(y.Body, "<li id=\"TVTREE-" + std::to_string(b2Id) + "\" hx-swap-oob=\"delete\">"));
}

TEST_F(TreeLoading, ExpandEventsTheBrowserCouldNotHaveSentChangeNothing) {
  const TIWTreeViewItem& foreign = *other->Items()[19];
  ASSERT_EQ(tree->Items().FindById(foreign.Id()), nullptr);
  struct TCase {
    const char* name;
    std::string arg;
  };
  const TCase cases[] = {
      {"an unknown id", "99999"},
      {"an id of the other tree", std::to_string(foreign.Id())},
      {"no number", "a"},
      {"a leaf", std::to_string(c->Id())},
      {"an item inside a collapsed branch", std::to_string(a2->Id())},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.name);
    TIWEvent e;
    e.Control = "TVTREE";
    e.Kind = "expand";
    e.Arg = k.arg;
    const TIWAnswer& x = s.Post(e);
    EXPECT_EQ(x.Kind, TIWAnswer::akChanges);
    EXPECT_EQ(x.Body, "");
  }
  EXPECT_FALSE(a->Expanded() || a2->Expanded() || c->Expanded());
  EXPECT_FALSE(other->Items()[0]->Expanded());

  // The rules of every event hold: a stale page is loaded again, and a disabled tree is sent
  // as it really is, expanding nothing.
  TIWEvent stale;
  stale.FormId = "not-this-form";
  stale.Control = "TVTREE";
  stale.Kind = "expand";
  stale.Arg = std::to_string(a->Id());
  EXPECT_EQ(s.Post(stale).Kind, TIWAnswer::akReload);
  tree->SetEnabled(false);
  const TIWAnswer& refused = s.ExpandItem("tvTree", *a);
  EXPECT_TRUE(Contains(refused.Body, "id=\"TVTREE\"")) << refused.Body;
  EXPECT_FALSE(a->Expanded());
}

// A page script that reports a branch open without having its children gets them with the
// answer; expanded items the browser has not got keep their state.
TEST_F(TreeLoading, ExpandedIdsPostedForUnloadedBranchesBringTheirChildren) {
  a2->SetExpanded(true);  // inside a, which the browser has not loaded
  s.SetValue("tvTree", std::to_string(b->Id()));
  const TIWAnswer& x = s.Click("btGo");
  EXPECT_TRUE(b->Expanded());
  EXPECT_TRUE(a2->Expanded());
  EXPECT_TRUE(Has(x.Body, "b1")) << x.Body;
  EXPECT_FALSE(Has(x.Body, "a2x")) << x.Body;
  s.SetValue("tvTree", std::to_string(b->Id()) + "," + std::to_string(a->Id()));
  const TIWAnswer& y = s.Click("btGo");
  // a opens with a2 open inside it.
  EXPECT_TRUE(Has(y.Body, "a2x")) << y.Body;
  EXPECT_FALSE(Has(y.Body, "b1")) << y.Body;
}

}  // namespace

// ---- windowed trees

// 1,000 top-level items (every tenth with two children), 100 of them in the first page.
// The rows of a windowed tree: "user i", two grants under every tenth. Made as items, or
// added as keys that a maker turns into the same items.
class TWindowRowMaker : public TIWTreeViewItemMaker {
 public:
  static constexpr std::uint32_t kGrants = 1000000;
  static std::string Caption(std::uint32_t key) {
    if (key < kGrants) return std::string("user ").append(std::to_string(key));
    const std::uint32_t grant = key - kGrants;
    return std::string("grant ").append(std::to_string(grant / 2)).append(grant % 2 ? "b" : "a");
  }
  void MakeItem(TIWTreeViewItem& item, std::uint32_t key) override {
    item.SetCaption(Caption(key));
  }
  const std::string* KeyCaption(std::uint32_t key) const override {
    auto [it, fresh] = FCaptions.try_emplace(key);
    if (fresh) it->second = Caption(key);
    return &it->second;
  }
  bool KnowsCaptions() const override { return true; }

 private:
  mutable std::map<std::uint32_t, std::string> FCaptions;
};

class TWindowForm : public TProbeForm {
 public:
  // Set by the test before the form is made: its rows stand as keys.
  static inline bool Keys = false;
  explicit TWindowForm(TComponent* owner) : TProbeForm(owner) {
    tvTree->SetWindowRows(100);
    if (Keys) tvTree->SetItemMaker(std::make_unique<TWindowRowMaker>());
    for (std::uint32_t i = 0; i < 1000; ++i) {
      if (Keys) {
        tvTree->Items().AddDeferred(nullptr, i);
        if (i % 10 == 0)
          for (std::uint32_t b = 0; b < 2; ++b)
            tvTree->Items().AddDeferredChild(TWindowRowMaker::kGrants + i * 2 + b);
        continue;
      }
      TIWTreeViewItem* top = tvTree->Items().Add();
      top->SetCaption(TWindowRowMaker::Caption(i));
      if (i % 10 == 0)
        for (std::uint32_t b = 0; b < 2; ++b)
          tvTree->Items().Add(top)->SetCaption(
              TWindowRowMaker::Caption(TWindowRowMaker::kGrants + i * 2 + b));
    }
  }
  // The i-th top-level item, made (and no other) if it stands as a key.
  TIWTreeViewItem* Top(int i) {
    std::uint32_t found = 0;
    int at = 0;
    tvTree->Items().Walk(
        [&](TIWTreeViewItem& item) {
          if (item.Parent() || at++ != i) return true;
          found = item.Id();
          return false;
        },
        [](TIWTreeViewItem&, std::uint32_t, std::span<const std::uint32_t>) { return true; },
        [&](std::uint32_t id, std::uint32_t, const std::uint32_t*, size_t) {
          if (at++ != i) return true;
          found = id;
          return false;
        });
    return found ? tvTree->Items().FindById(found) : nullptr;
  }
  // Filters the top-level rows by caption, keys included.
  void Filter(std::function<bool(const std::string&)> pass) {
    TIWTreeView::TKeyFilter keys;
    if (Keys) keys = [pass](std::uint32_t key) { return pass(TWindowRowMaker::Caption(key)); };
    tvTree->SetItemFilter([pass](const TIWTreeViewItem& item) { return pass(item.Caption()); },
                          std::move(keys));
  }
};

// Every case runs on items and on keys: the page must not tell them apart.
class TreeWindow : public ::testing::TestWithParam<bool> {
 protected:
  TreeWindow()
      : s([keys = GetParam()] {
          TWindowForm::Keys = keys;
          return CreateIWForm<TWindowForm>();
        }) {
    s.Load();
    form = static_cast<TWindowForm*>(s.ActiveForm());
  }
  bool InPage(const std::string& html, const TIWTreeViewItem& item) {
    return Contains(html, "id=\"" + ItemElt(item) + "\"");
  }
  static std::string Block(int remaining) {
    return "data-zam-more=\"" + std::to_string(remaining) + "\"";
  }
  // The block for `count` rows standing before the row of `after`.
  static std::string Gap(const TIWTreeViewItem& after, int count) {
    return std::string("id=\"TVTREE-g")
        .append(std::to_string(after.Id()))
        .append("\" class=\"zam-gap\" role=\"none\" aria-hidden=\"true\" data-zam-gap=\"")
        .append(std::to_string(count))
        .append("\"");
  }
  TIWTestSession s;
  TWindowForm* form;
};

TEST_P(TreeWindow, ThePageHoldsTheFirstRowsAndABlockForTheRestWhichScrollingBringsIn) {
  EXPECT_TRUE(InPage(s.Page(), *form->Top(99)));
  EXPECT_FALSE(InPage(s.Page(), *form->Top(100)));
  EXPECT_TRUE(Contains(s.Page(), Block(900)));
  EXPECT_TRUE(Contains(s.Page(), "height:calc(900 * var(--zam-rowh))"));

  const TIWAnswer& a = s.MoreRows("tvTree", 300);
  EXPECT_EQ(a.Kind, TIWAnswer::akChanges);
  EXPECT_FALSE(InPage(a.Body, *form->Top(99)));  // what the browser has is not sent again
  EXPECT_TRUE(InPage(a.Body, *form->Top(100)));
  EXPECT_TRUE(InPage(a.Body, *form->Top(299)));
  EXPECT_FALSE(InPage(a.Body, *form->Top(300)));
  EXPECT_EQ(Count(a.Body, "hx-swap-oob=\"beforeend:#TVTREE-c\""), 200u);
  EXPECT_TRUE(Contains(a.Body, Block(700)));
  EXPECT_LT(a.Body.size(), 40u * 1024);

  const TIWAnswer& all = s.MoreRows("tvTree", 5000);  // more than there are
  EXPECT_TRUE(InPage(all.Body, *form->Top(999)));
  EXPECT_TRUE(Contains(all.Body, Block(0)));
  EXPECT_TRUE(Contains(all.Body, "hidden"));
  // The positions and indexes the application sees are those of the whole tree throughout.
  EXPECT_EQ(form->Top(500)->Index(), 500 + 2 * 50);
}

TEST_P(TreeWindow, AskingForRowsTheBrowserHasSendsTheListAgain) {
  // Only a list that differs from the server's record of it asks so: the whole tree comes
  // again, with the rows asked for, and later asks are answered from there.
  const TIWAnswer& a = s.MoreRows("tvTree", 10, 60);
  EXPECT_TRUE(Contains(a.Body, "id=\"TVTREE\"")) << a.Body.substr(0, 300);
  EXPECT_TRUE(InPage(a.Body, *form->Top(0)));
  EXPECT_TRUE(InPage(a.Body, *form->Top(59)));
  EXPECT_TRUE(Contains(a.Body, Block(900)));
  const TIWAnswer& b = s.MoreRows("tvTree", 100, 200);
  EXPECT_FALSE(Contains(b.Body, "id=\"TVTREE\""));
  EXPECT_TRUE(InPage(b.Body, *form->Top(150)));
}

TEST_P(TreeWindow, TypeAheadBeyondThePageBringsTheRowsAroundTheNextMatchOnly) {
  form->Top(700)->SetCaption("<span style=\"color:red\">Zo&amp;e</span>");
  s.Load();
  const TIWAnswer& a = s.SeekRow("tvTree", 5, "zo&e");
  EXPECT_TRUE(InPage(a.Body, *form->Top(700))) << a.Body.substr(0, 400);
  EXPECT_TRUE(InPage(a.Body, *form->Top(680)));
  EXPECT_FALSE(InPage(a.Body, *form->Top(600)));
  EXPECT_LT(a.Body.size(), 20u * 1024);
  // Going round from past the end; the first of several matches from where it starts.
  s.Load();
  EXPECT_TRUE(InPage(s.SeekRow("tvTree", 950, "zo").Body, *form->Top(700)));
  const TIWAnswer& b = s.SeekRow("tvTree", 901, "user 90");
  EXPECT_TRUE(InPage(b.Body, *form->Top(901))) << b.Body.substr(0, 400);
  // No match, or text that is not what the browser sends: nothing comes.
  for (const char* arg : {"0:nobody", "0:", "x:user", "0:USER", "7"}) {
    TIWEvent e;
    e.Control = "TVTREE";
    e.Kind = "seek";
    e.Arg = arg;
    EXPECT_EQ(Count(s.Post(e).Body, "<li"), 0u) << arg;
  }
}

TEST_P(TreeWindow, AnItemChosenFarDownComesWithAFewRowsAroundItAndABlockForThoseBefore) {
  form->btGo->SetOnClick([this](TObject*) { form->tvTree->SetSelected(form->Top(400)); });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_FALSE(InPage(a.Body, *form->Top(100)));
  EXPECT_FALSE(InPage(a.Body, *form->Top(374)));
  EXPECT_TRUE(InPage(a.Body, *form->Top(375)));
  EXPECT_TRUE(InPage(a.Body, *form->Top(425)));
  EXPECT_FALSE(InPage(a.Body, *form->Top(426)));
  EXPECT_TRUE(Contains(a.Body, Gap(*form->Top(375), 275)));
  EXPECT_TRUE(Contains(a.Body, Block(574)));
  EXPECT_TRUE(Contains(a.Body, "aria-selected=\"true\""));
  EXPECT_EQ(s.ClickItem("tvTree", *form->Top(400)).Kind, TIWAnswer::akChanges);
  EXPECT_EQ(s.Find<TIWTreeView>("tvTree")->Selected(), form->Top(400));
}

// The browser jumps about the list: each answer brings exactly the rows asked for that it
// lacks, and the blocks between the runs it has stand for exactly the rows missing there.
TEST_P(TreeWindow, JumpsToTheEndAndBackFillTheStretchesBetweenWithBlocks) {
  struct Step {
    int From, To;        // the rows asked for
    std::size_t Rows;    // how many come
    std::string Blocks;  // blocks sent: "g<n>=<count>" before the row of Top(n), "m" the last
    std::size_t Gone;    // blocks taken out
  } steps[] = {
      {900, 1000, 100, "g900=800 m=0 ", 0},
      {500, 600, 100, "g500=400 g900=300 ", 0},
      {450, 650, 100, "g450=350 g900=250 ", 1},  // two runs filled; the block before 500 goes
      {100, 450, 350, "", 1},
      {650, 900, 250, "", 1},
  };
  std::map<std::uint32_t, int> tops;  // id -> position
  for (int i = 0; i < 1000; ++i) tops[form->Top(i)->Id()] = i;
  const std::regex block(
      "TVTREE-(g(\\d+)|more)\" class=\"zam-[a-z]+\"[^>]*data-zam-(gap|more)=\"(\\d+)\"");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.From);
    const TIWAnswer& a = s.MoreRows("tvTree", step.From, step.To);
    ASSERT_EQ(a.Kind, TIWAnswer::akChanges);
    EXPECT_EQ(Count(a.Body, "role=\"none\"><div class=\"zam-item"), step.Rows);
    EXPECT_TRUE(InPage(a.Body, *form->Top(step.From)));
    EXPECT_TRUE(InPage(a.Body, *form->Top(step.To - 1)));
    EXPECT_FALSE(InPage(a.Body, *form->Top(step.From - 1)));
    std::string blocks;
    for (std::sregex_iterator m(a.Body.begin(), a.Body.end(), block), end; m != end; ++m)
      blocks
          .append((*m)[2].matched
                      ? std::string("g").append(std::to_string(tops.at(std::stoul((*m)[2]))))
                      : std::string("m"))
          .append("=")
          .append((*m)[4].str())
          .append(" ");
    EXPECT_EQ(blocks, step.Blocks);
    EXPECT_EQ(Count(a.Body, "hx-swap-oob=\"delete\""), step.Gone);
    EXPECT_LT(a.Body.size(), step.Rows * 40 * 1024 / 200);  // 40 KiB for 200 rows
  }
  EXPECT_EQ(form->Top(500)->Index(), 500 + 2 * 50);
}

TEST_P(TreeWindow, AHighlightInABlockBringsItsRowsAndWorksWithCommands) {
  s.MoreRows("tvTree", 900, 1000);
  form->btGo->SetOnClick([this](TObject*) { form->tvTree->SetSelected(form->Top(700)); });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_TRUE(InPage(a.Body, *form->Top(675)));
  EXPECT_TRUE(InPage(a.Body, *form->Top(725)));
  EXPECT_FALSE(InPage(a.Body, *form->Top(726)));
  // The rows and the new block go in as one list, into the place of the block they come from.
  const std::string into = "<ul hx-swap-oob=\"beforebegin:#" +
                           ItemElt(*form->Top(900)).insert(7, "g") + "\"><li id=\"TVTREE-g";
  EXPECT_EQ(Count(a.Body, into), 1u);
  EXPECT_EQ(Count(a.Body, "hx-swap-oob"), 2u);  // and the block that stays, updated
  EXPECT_TRUE(Contains(a.Body, Gap(*form->Top(675), 575)));
  EXPECT_TRUE(Contains(a.Body, Gap(*form->Top(900), 174)));
  // A row the browser has that goes takes its block with it; the rows of both stretches
  // stand in one block.
  form->btGo->SetOnClick([this](TObject*) { delete form->Top(675); });
  const TIWAnswer& b = s.Click("btGo");
  EXPECT_EQ(Count(b.Body, "hx-swap-oob=\"delete\""), 2u);
  EXPECT_TRUE(Contains(b.Body, Gap(*form->Top(675), 575)));  // before what was Top(676)
  EXPECT_EQ(s.ClickItem("tvTree", *form->Top(699)).Kind, TIWAnswer::akChanges);
  EXPECT_EQ(s.Find<TIWTreeView>("tvTree")->Selected(), form->Top(699));
  EXPECT_EQ(form->Top(699)->Index(), 700 + 2 * 70 - 1);  // what was the 700th, one row gone
}

TEST_P(TreeWindow, AFilterOrARebuildWhileBlocksStandStartsTheListAfresh) {
  s.MoreRows("tvTree", 900, 1000);
  s.MoreRows("tvTree", 500, 520);
  form->btGo->SetOnClick([this](TObject*) {
    form->Filter([](const std::string& caption) { return caption.find("9") != std::string::npos; });
  });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_FALSE(Contains(a.Body, "data-zam-gap"));
  EXPECT_TRUE(InPage(a.Body, *form->Top(9)));
  EXPECT_FALSE(InPage(a.Body, *form->Top(999)));
  EXPECT_TRUE(Contains(a.Body, Block(271 - 100)));
  // The filtered list has blocks of its own, in filtered positions.
  const TIWAnswer& b = s.MoreRows("tvTree", 250, 271);
  EXPECT_TRUE(InPage(b.Body, *form->Top(999)));
  EXPECT_TRUE(Contains(b.Body, "data-zam-gap=\"150\""));
  EXPECT_TRUE(Contains(b.Body, Block(0)));
  form->btGo->SetOnClick([this](TObject*) {
    form->tvTree->SetItemFilter({});
    form->tvTree->Items().Clear();
    for (int i = 0; i < 1000; ++i)
      form->tvTree->Items().Add()->SetCaption("again " + std::to_string(i));
  });
  const TIWAnswer& c = s.Click("btGo");
  EXPECT_FALSE(Contains(c.Body, "data-zam-gap"));
  EXPECT_TRUE(Contains(c.Body, "again 99<"));
  EXPECT_FALSE(Contains(c.Body, "again 100<"));
  EXPECT_TRUE(Contains(c.Body, Block(900)));
  const TIWAnswer& d = s.MoreRows("tvTree", 950, 1000);
  EXPECT_TRUE(Contains(d.Body, "again 999<"));
  EXPECT_TRUE(Contains(d.Body, Gap(*form->Top(950), 850)));
}

TEST_P(TreeWindow, AHighlightAmongTheRowsSentSendsItsRowsOnlyAndOneNearTheirEndBringsMore) {
  struct Step {
    int Top;            // the row clicked
    int LastInPage;     // the last row the browser has after the answer
    bool BlockChanges;  // the block for the rows not sent is sent again
  } steps[] = {
      {10, 99, false},     {20, 99, false},
      {95, 95 + 25, true},  // a quarter of the window after the highlight
      {50, 120, false},    {110, 110 + 25, true},
  };
  int before = -1;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Top);
    const TIWAnswer& a = s.ClickItem("tvTree", *form->Top(step.Top));
    ASSERT_EQ(a.Kind, TIWAnswer::akChanges);
    EXPECT_TRUE(Contains(a.Body, "aria-selected=\"true\""));
    const std::size_t appended = Count(a.Body, "hx-swap-oob=\"beforeend:#TVTREE-c\"");
    EXPECT_EQ(appended, static_cast<std::size_t>(step.LastInPage - std::max(before, 99)));
    EXPECT_EQ(Contains(a.Body, "data-zam-more"), step.BlockChanges);
    if (step.BlockChanges) {
      EXPECT_TRUE(Contains(a.Body, Block(1000 - step.LastInPage - 1)));
    }
    EXPECT_FALSE(InPage(a.Body, *form->Top(step.LastInPage + 1)));
    before = step.LastInPage;
  }
}

TEST_P(TreeWindow, ARowTheBrowserNeverHadThatGoesWithAHighlightShrinksTheBlock) {
  form->btGo->SetOnClick([this](TObject*) {
    delete form->Top(900);
    form->tvTree->SetSelected(form->Top(30));
  });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_TRUE(Contains(a.Body, "aria-selected=\"true\""));
  EXPECT_FALSE(Contains(a.Body, "hx-swap-oob=\"delete\""));
  EXPECT_TRUE(Contains(a.Body, Block(899)));
}

TEST_P(TreeWindow, RowsAddedAtTheEndWaitInTheBlockUntilTheRowsBeforeThemAreSent) {
  form->btGo->SetOnClick([this](TObject*) { form->tvTree->Items().Add()->SetCaption("late"); });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_FALSE(Contains(a.Body, "late"));
  EXPECT_TRUE(Contains(a.Body, Block(901)));
  s.MoreRows("tvTree", 2000);
  const TIWAnswer& b = s.Click("btGo");  // everything is in the page: a new row goes in at once
  EXPECT_TRUE(Contains(b.Body, "late"));
  EXPECT_FALSE(Contains(b.Body, "data-zam-more"));  // the block stands for nothing still
  // A row the browser has that goes is taken out, whatever its position.
  form->btGo->SetOnClick([this](TObject*) { delete form->Top(5); });
  const TIWAnswer& c = s.Click("btGo");
  EXPECT_TRUE(Contains(c.Body, "hx-swap-oob=\"delete\""));
}

TEST_P(TreeWindow, AFilterShowsTheMatchingRowsAndLeavesPositionsAlone) {
  const int before = form->Top(77)->Index();
  form->btGo->SetOnClick([this](TObject*) {
    form->Filter([](const std::string& caption) { return caption.find("7") != std::string::npos; });
  });
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_TRUE(InPage(a.Body, *form->Top(7)));
  EXPECT_TRUE(InPage(a.Body, *form->Top(77)));
  EXPECT_FALSE(InPage(a.Body, *form->Top(8)));
  EXPECT_EQ(form->tvTree->ShownTopCount(), 271);  // 7, 17, ..., 70-79, ..., 997
  EXPECT_TRUE(Contains(a.Body, Block(171)));
  EXPECT_TRUE(form->tvTree->ItemShown(*form->Top(70)->Child(0)));
  EXPECT_FALSE(form->tvTree->ItemShown(*form->Top(80)->Child(0)));
  EXPECT_EQ(form->Top(77)->Index(), before);

  form->btGo->SetOnClick([this](TObject*) { form->tvTree->SetItemFilter({}); });
  const TIWAnswer& b = s.Click("btGo");
  EXPECT_TRUE(InPage(b.Body, *form->Top(8)));
  EXPECT_TRUE(Contains(b.Body, Block(900)));
}

TEST_P(TreeWindow, ThePageMakesTheRowsItShowsOnly) {
  if (!GetParam()) GTEST_SKIP() << "rows made as items";
  // The first window, and the first row's children (its images name those of all rows).
  EXPECT_EQ(form->tvTree->Items().MadeCount(), 100 + 2);
  s.MoreRows("tvTree", 500, 520);
  EXPECT_EQ(form->tvTree->Items().MadeCount(), 100 + 2 + 20);
  // Finding and typing ahead read the keys.
  form->btGo->SetOnClick([this](TObject*) {
    form->Filter(
        [](const std::string& caption) { return caption.find("99") != std::string::npos; });
  });
  s.Click("btGo");
  EXPECT_EQ(form->tvTree->ShownTopCount(), 19);  // 99, 199, ..., 899, 990-999
  s.SeekRow("tvTree", 0, "user 9");
  EXPECT_LT(form->tvTree->Items().MadeCount(), 200);
  EXPECT_EQ(form->tvTree->Items().Count(), 1000 + 200);
  // A key added once the browser has every row goes in at once, as an item would.
  form->btGo->SetOnClick([this](TObject*) { form->tvTree->SetItemFilter({}); });
  s.Click("btGo");
  s.MoreRows("tvTree", 2000);
  form->btGo->SetOnClick([this](TObject*) { form->tvTree->Items().AddDeferred(nullptr, 5000); });
  EXPECT_TRUE(Contains(s.Click("btGo").Body, "user 5000<"));
}

INSTANTIATE_TEST_SUITE_P(ItemsOrKeys, TreeWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Keys") : std::string("Items");
                         });
