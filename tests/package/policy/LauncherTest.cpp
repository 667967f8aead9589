// TzamIWFormPolicyDlg::Execute: its preconditions, the components tree it fills from the host
// form (candidates, ignore list, filter, grouping, li names), the policies tree it fills from
// storage, and what happens when filling fails.
#include <gtest/gtest.h>

#include <thread>

#include "package/foundation/IconResources.h"
#include "tests/package/policy/PolicyHarness.h"

using namespace policytest;

namespace {

class Launcher : public TPolicyFixture {};

TEST_F(Launcher, ComponentsAreGroupedByClassInFormOrderWithLiNames) {
  Host->Add<TIWButton>("Button1");
  Host->Add<TIWLabel>("Label1");
  Host->Add<TIWButton>("Button2");
  TIWFormPolicyDesigner& d = Open();
  const TIWTreeViewItems& items = d.tvComponents->Items();
  EXPECT_EQ(Flat(*d.tvComponents), (std::vector<std::string>{"TIWButton", "  Button1", "TIWLabel",
                                                             "  Label1", "  Button2"}));
  for (int i = 0; i < items.Count(); ++i)
    EXPECT_EQ(items.Items(i)->Name(), "li" + std::to_string(i));
  EXPECT_EQ(items.Items(4)->Parent(), items.Items(0));  // Button2 under TIWButton
  EXPECT_EQ(items.Items(0)->ChildCount(), 2);

  // Class items carry the class icon in all three references, component items in the last.
  for (int i : {0, 2}) {
    EXPECT_EQ(items.Items(i)->ImageFileName(), "/files/comptype.gif");
    EXPECT_EQ(items.Items(i)->ExpandedImageFileName(), "/files/comptype.gif");
    EXPECT_EQ(items.Items(i)->LeafImageFileName(), "/files/comptype.gif");
  }
  for (int i : {1, 3, 4}) {
    EXPECT_EQ(items.Items(i)->ImageFileName(), "");
    EXPECT_EQ(items.Items(i)->ExpandedImageFileName(), "");
    EXPECT_EQ(items.Items(i)->LeafImageFileName(), "/files/component.gif");
  }
  EXPECT_EQ(items.Items(0)->Caption(), "TIWButton");
}

TEST_F(Launcher, OnlyCandidatesReachTheFilterAndTheFilterHasTheLastSay) {
  auto* ignored = Host->Add<TIWButton>("btIgnored");
  Host->Add<TComponent>("NoProperties");
  Host->Add<TReadOnlyThing>("OnlyReadOnly");
  Host->Add<TIWEdit>("edVetoed");
  Host->Add<TReadOnlyThing>("roVetoed");
  Host->Add<TIWCheckBox>("cbKept");
  Host->Add<TIWButton>("");  // no name: never listed
  Host->Dlg->IgnoreList()->Add()->SetComponent(ignored);
  Host->Dlg->IgnoreList()->Add();  // an empty entry ignores nothing

  std::vector<std::string> asked;
  Host->Dlg->SetOnFilterComponent([&](TObject* sender, TComponent* c, bool& allow) {
    EXPECT_EQ(sender, Host->Dlg);
    EXPECT_TRUE(allow);
    asked.push_back(c->Name());
    if (c->Name() == "edVetoed" || c->Name() == "roVetoed") allow = false;
  });
  TIWFormPolicyDesigner& d = Open();
  // The host form's own non-visual components (form policy, launcher) have none of the three
  // properties either.
  EXPECT_EQ(asked,
            (std::vector<std::string>{"OnlyReadOnly", "edVetoed", "roVetoed", "cbKept", ""}));
  EXPECT_EQ(Flat(*d.tvComponents), (std::vector<std::string>{"TReadOnlyThing", "  OnlyReadOnly",
                                                             "TIWCheckBox", "  cbKept"}));
  // The unnamed button, shown to the filter and allowed, neither adds nor renames items.
  for (int i = 0; i < d.tvComponents->Items().Count(); ++i)
    EXPECT_EQ(d.tvComponents->Items().Items(i)->Name(), "li" + std::to_string(i));
}

TEST_F(Launcher, StoredPoliciesAreShownAsStoredWithTypeIconsAndTags) {
  Host->Add<TIWButton>("btSave");
  Store("CanSave", "btSave,btGone", 0);
  Store("CanSee", "", 1);
  Store("Odd", "btSave", 7);
  Store("Elsewhere", "x", 2, "frmOther");
  TIWFormPolicyDesigner& d = Open();
  EXPECT_EQ(Flat(*d.tvPolicies), (std::vector<std::string>{"CanSave", "  btSave", "  btGone",
                                                           "CanSee", "Odd", "  btSave"}));
  const TIWTreeViewItems& items = d.tvPolicies->Items();
  struct Case {
    int Index;
    int Tag;
    const char* Icon;
  } const cases[] = {{0, 0, "/files/disable.gif"}, {3, 1, "/files/hide.gif"}, {4, 7, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    const TIWTreeViewItem& p = *items.Items(c.Index);
    EXPECT_EQ(p.Tag(), c.Tag);
    EXPECT_EQ(p.ImageFileName(), c.Icon);
    EXPECT_EQ(p.ExpandedImageFileName(), c.Icon);
    EXPECT_EQ(p.LeafImageFileName(), c.Icon);
    EXPECT_EQ(p.Name(), "");
  }
  EXPECT_EQ(items.Items(2)->Tag(), -1);
  EXPECT_EQ(items.Items(2)->LeafImageFileName(), "/files/component.gif");
  EXPECT_EQ(items.Items(2)->ImageFileName(), "");
  EXPECT_EQ(d.PoliciesIndex(), -1);
  EXPECT_EQ(d.ComponentsIndex(), -1);
  EXPECT_EQ(d.FormPolicy(), Host->FormPolicy);
  EXPECT_EQ(d.FormName(), "frmOrders");
  EXPECT_EQ(d.ParentFormName, "frmOrders");
  EXPECT_EQ(d.ZamPolicy(), Host->FormPolicy->GetPolicies());
  EXPECT_EQ(Host->FormPolicy->GetPolicies()->Count(), 3);
}

TEST_F(Launcher, EachExecuteOpensAFreshDesigner) {
  Host->Add<TIWButton>("btSave");
  TIWFormPolicyDesigner& first = Open();
  const int forms = Session->App().FormCount();
  Store("CanSave", "btSave", 0);
  Host->Dlg->Execute();
  auto* second = dynamic_cast<TIWFormPolicyDesigner*>(Session->ActiveForm());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, &first);
  EXPECT_EQ(Session->App().FormCount(), forms + 1);
  EXPECT_EQ(Flat(*second->tvComponents), (std::vector<std::string>{"TIWButton", "  btSave"}));
  EXPECT_EQ(Flat(*second->tvPolicies), (std::vector<std::string>{"CanSave", "  btSave"}));
  EXPECT_TRUE(Flat(*first.tvPolicies).empty());
}

TEST_F(Launcher, PreconditionsFailInOrderAndCreateNothing) {
  struct Case {
    const char* Message;
    std::function<void()> Break;
  };
  auto* orphanPolicy = new TzamFormPolicy(nullptr);  // freed below
  const Case cases[] = {
      {"You must specify a FormPolicy.", [&] { Host->Dlg->SetFormPolicy(nullptr); }},
      {"The FormPolicy must have an owner.", [&] { Host->Dlg->SetFormPolicy(orphanPolicy); }},
      {"You must specify a SecurityManager.",
       [&] { Host->FormPolicy->SetSecurityManager(nullptr); }},
      {"You must specify a DataSource for the SecurityManager's PermissionBindary.",
       [&] { Sm().PermissionBindary()->SetDataSource(nullptr); }},
      {"You must specify a DataSet for the DataSource of the SecurityManager's "
       "PermissionBindary.",
       [&] { Sm().PermissionBindary()->DataSource()->SetDataSet(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    // Each case breaks one link of a fresh, working chain.
    TearDown();
    SetUp();
    c.Break();
    const int forms = Session->App().FormCount();
    try {
      Host->Dlg->Execute();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(Session->App().FormCount(), forms);
    EXPECT_EQ(Session->ActiveForm(), Host);
  }
  delete orphanPolicy;
  TearDown();
  SetUp();

  // A launcher without owner, and one outside any web session's request.
  TzamIWFormPolicyDlg loose(nullptr);
  loose.SetFormPolicy(Host->FormPolicy);
  EXPECT_THROW(
      {
        try {
          loose.Execute();
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), "The form policy dialog must have an owner.");
          throw;
        }
      },
      Exception);
  // Outside any session's request the designer would belong to nobody.
  std::string outside;
  std::thread([&] {
    try {
      Host->Dlg->Execute();
    } catch (const Exception& e) {
      outside = e.Message();
    }
  }).join();
  EXPECT_EQ(outside, "No web session is serving this request.");
}

TEST_F(Launcher, AnOwnerThatIsNoWebFormStillShowsTheDesignerAndRaisesAfterwards) {
  TComponent notAForm(nullptr);
  notAForm.SetName("frmPlain");
  auto* dlg = new TzamIWFormPolicyDlg(&notAForm);  // owned by notAForm
  dlg->SetFormPolicy(Host->FormPolicy);
  EXPECT_THROW(dlg->Execute(), EInvalidCast);
  auto* d = Designer();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->tvComponents->Items().Count(), 0);
  EXPECT_EQ(d->tvPolicies->Items().Count(), 0);
  EXPECT_EQ(d->ZamPolicy(), nullptr);
  EXPECT_EQ(d->FormPolicy(), Host->FormPolicy);
}

TEST_F(Launcher, ALoadFailureRaisesAfterTheDesignerWasShownWithItsComponents) {
  Host->Add<TIWButton>("btSave");
  Sm().PermissionBindary()->SetFormNameField("NoSuchColumn");
  EXPECT_THROW(Host->Dlg->Execute(), EDatabaseError);
  auto* d = Designer();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Flat(*d->tvComponents), (std::vector<std::string>{"TIWButton", "  btSave"}));
  EXPECT_EQ(d->tvPolicies->Items().Count(), 0);
  EXPECT_EQ(d->ZamPolicy(), nullptr);
}

TEST_F(Launcher, ConstructionRegistersTheDesignersIcons) {
  // A fresh process state cannot be had here; what counts is that each URL serves its own
  // icon once a launcher exists, and that building another changes nothing.
  TzamIWFormPolicyDlg again(nullptr);
  for (const TIconResource& icon : {kUserIcon, kDisableIcon, kHideIcon, kCustomIcon, kReadOnlyIcon,
                                    kComponentIcon, kCompTypeIcon, kPolicyIcon}) {
    SCOPED_TRACE(icon.Url);
    const auto served = gInternalFiles.Find(icon.Url);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(*served, IconGif(icon));
    EXPECT_FALSE(served->empty());
  }
}

}  // namespace
