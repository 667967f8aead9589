// The designer's type selector against the highlighted policy (a policy without a type shows
// no choice, so that any choice is a change the page sends), and its highlights held by their
// items when items before them or the items themselves leave the trees.
#include <gtest/gtest.h>

#include <functional>

#include "tests/package/policy/PolicyHarness.h"

using namespace policytest;

namespace {

class HighlightAndType : public TPolicyFixture {
 public:
  // For the cases' steps below.
  using TPolicyFixture::AddPolicy;
  using TPolicyFixture::ChooseType;
  using TPolicyFixture::ClickPolicy;
  using TPolicyFixture::Session;
  void ClickPolicyNamed(const std::string& name) { ClickPolicy(Find(*D->tvPolicies, name)); }

  void SetUp() override {
    TPolicyFixture::SetUp();
    Host->Add<TIWButton>("btSave");
    Host->Add<TIWLabel>("lbTotal");
    Host->Add<TIWEdit>("edName");
    Store("Admin", "edName", 2);
    Store("Clerk", "btSave", 3);
    D = &Open();
  }

  // The radio button the page shows checked (-1: none), read from the page itself, since
  // that is what a click in the browser is compared with.
  int CheckedOnPage() {
    Session->Load();
    const std::string& page = Session->Page();
    const std::string name = "name=\"" + D->rgPolicyType->HTMLName() + "\"";
    int checked = -1;
    for (size_t at = page.find(name); at != std::string::npos; at = page.find(name, at + 1)) {
      const size_t open = page.rfind('<', at), close = page.find('>', at);
      const std::string tag = page.substr(open, close - open);
      if (tag.find(" checked") == std::string::npos) continue;
      const size_t value = tag.find("value=\"");
      EXPECT_EQ(checked, -1) << "two checked";
      checked = std::stoi(tag.substr(value + 7));
    }
    return checked;
  }
  bool TypesAvailable() const { return D->rgPolicyType->Enabled() && D->rgPolicyType->Editable(); }

  TIWFormPolicyDesigner* D = nullptr;
};

// What is highlighted before the new policy is added; every case then adds one and chooses
// the type the selector showed last, which must reach the new policy.
struct TBeforeAdd {
  const char* Name;
  std::function<void(HighlightAndType&)> Highlight;
  int TypeShownBefore;
};

class NewPolicyType : public HighlightAndType, public ::testing::WithParamInterface<TBeforeAdd> {};

TEST_P(NewPolicyType, ShowsNoChoiceAndTakesTheFirstOne) {
  const TBeforeAdd& c = GetParam();
  c.Highlight(*this);
  EXPECT_EQ(D->rgPolicyType->ItemIndex(), c.TypeShownBefore);

  AddPolicy("Manager");
  const int manager = Find(*D->tvPolicies, "Manager");
  ASSERT_EQ(D->PoliciesIndex(), manager);
  EXPECT_EQ(D->rgPolicyType->ItemIndex(), -1);
  EXPECT_EQ(CheckedOnPage(), -1);
  EXPECT_TRUE(TypesAvailable());

  const int type = c.TypeShownBefore >= 0 ? c.TypeShownBefore : 1;
  ChooseType(type);
  EXPECT_EQ(D->tvPolicies->Items().Items(manager)->Tag(), type);
  EXPECT_EQ(CheckedOnPage(), type);
  Session->Click("btOK");
  EXPECT_EQ(Designer(), nullptr) << D->lbWarning->Caption();
  const std::vector<TRow> rows = Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), (TRow{"Manager", "", type, "frmOrders"}));
}

INSTANTIATE_TEST_SUITE_P(
    Highlights, NewPolicyType,
    ::testing::Values(
        TBeforeAdd{"Nothing", [](HighlightAndType&) {}, -1},
        TBeforeAdd{"ATypedPolicy", [](HighlightAndType& t) { t.ClickPolicyNamed("Admin"); }, 2},
        TBeforeAdd{"AComponentItem", [](HighlightAndType& t) { t.ClickPolicyNamed("edName"); }, -1},
        TBeforeAdd{"ADeletedPolicy",
                   [](HighlightAndType& t) {
                     t.ClickPolicyNamed("Clerk");
                     t.Session->Click("btDelPolicy");
                   },
                   -1},
        TBeforeAdd{"AnotherNewPolicyWithAType",
                   [](HighlightAndType& t) {
                     t.ClickPolicyNamed("Clerk");
                     t.AddPolicy("Temp");
                     t.ChooseType(3);
                     t.ClickPolicyNamed("Temp");
                     t.Session->Click("btDelPolicy");
                     t.ClickPolicyNamed("Clerk");
                   },
                   3}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HighlightAndType, AnUntypedPolicyClickedAfterATypedOneShowsNoChoice) {
  AddPolicy("Manager");
  ClickPolicy(Find(*D->tvPolicies, "Admin"));
  EXPECT_EQ(CheckedOnPage(), 2);
  ClickPolicy(Find(*D->tvPolicies, "Manager"));
  EXPECT_EQ(CheckedOnPage(), -1);
  EXPECT_TRUE(TypesAvailable());
  ChooseType(2);
  EXPECT_EQ(D->tvPolicies->Items().Items(Find(*D->tvPolicies, "Manager"))->Tag(), 2);
}

// A highlighted item while other items, or the item itself, leave its tree.
struct TRemovalCase {
  const char* Name;
  bool PoliciesTree;
  const char* Highlighted;  // a plain caption, first of its name in the tree
  const char* Removed;
  bool Kept;  // the highlighted item is still there afterwards
};

class HighlightHeldByItem : public HighlightAndType,
                            public ::testing::WithParamInterface<TRemovalCase> {};

TEST_P(HighlightHeldByItem, FollowsItsItemOrGoesWithIt) {
  const TRemovalCase& c = GetParam();
  TIWTreeView& tree = c.PoliciesTree ? *D->tvPolicies : *D->tvComponents;
  auto click = [&](const char* name) {
    c.PoliciesTree ? ClickPolicy(Find(tree, name)) : ClickComponent(Find(tree, name));
  };
  auto index = [&] { return c.PoliciesTree ? D->PoliciesIndex() : D->ComponentsIndex(); };
  click(c.Highlighted);
  TIWTreeViewItem* highlighted = tree.Items().Items(index());
  // Whoever holds the tree takes an item out (with what is under it).
  tree.Items().Items(Find(tree, c.Removed))->Free();
  Session->Load();

  if (c.Kept) {
    EXPECT_EQ(index(), highlighted->Index());
    EXPECT_EQ(PlainCaption(*tree.Items().Items(index())), c.Highlighted);
  } else {
    EXPECT_EQ(index(), -1);
  }
  if (!c.PoliciesTree) {
    // The component goes into a policy only while it is still there.
    ClickPolicy(Find(*D->tvPolicies, "Admin"));
    Session->Load();
    EXPECT_EQ(D->btAddComp->Enabled(), c.Kept);
    D->btAddCompClick(nullptr);
    const int admin = Find(*D->tvPolicies, "Admin");
    std::vector<std::string> under;
    for (int i = 0; i < D->tvPolicies->Items().Count(); ++i)
      if (D->tvPolicies->Items().Items(i)->Parent() == D->tvPolicies->Items().Items(admin))
        under.push_back(PlainCaption(*D->tvPolicies->Items().Items(i)));
    EXPECT_EQ(under, c.Kept ? (std::vector<std::string>{"edName", c.Highlighted})
                            : (std::vector<std::string>{"edName"}));
    return;
  }
  EXPECT_EQ(D->btDelPolicy->Enabled(), c.Kept);
  EXPECT_EQ(TypesAvailable(), c.Kept);
  EXPECT_EQ(D->rgPolicyType->ItemIndex(), c.Kept ? 3 : -1);
  // Delete Policy acts on the highlighted policy, or on nothing once it is gone.
  const std::vector<std::string> before = Flat(tree);
  ChooseType(1);
  D->btDelPolicyClick(nullptr);
  D->btDelCompClick(nullptr);
  if (c.Kept) {
    EXPECT_EQ(Find(tree, c.Highlighted), -1);
    EXPECT_EQ(Rows(), (std::vector<TRow>{{"Admin", "edName", 2, "frmOrders"}}));
  } else {
    EXPECT_EQ(Flat(tree), before);
    for (int i = 0; i < tree.Items().Count(); ++i) {
      if (!tree.Items().Items(i)->Parent()) {
        EXPECT_NE(tree.Items().Items(i)->Tag(), 1);
      }
    }
    EXPECT_EQ(Rows().size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HighlightHeldByItem,
    ::testing::Values(TRemovalCase{"PolicyAfterARemovedPolicy", true, "Clerk", "Admin", true},
                      TRemovalCase{"RemovedPolicy", true, "Clerk", "Clerk", false},
                      TRemovalCase{"ComponentAfterARemovedClass", false, "edName", "TIWButton",
                                   true},
                      TRemovalCase{"RemovedComponent", false, "edName", "edName", false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
