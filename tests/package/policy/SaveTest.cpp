// What reaches storage: OK's save (rebuilt collection, one registration per policy in tree
// order, untyped policies refused, errors leaving the designer open), Delete Policy's
// immediate effect, Cancel, the permissions dataset left as it was found, and names with
// markup, quotes, commas or non-ASCII text kept exactly.
#include <gtest/gtest.h>

#include "tests/package/policy/PolicyHarness.h"

using namespace policytest;

namespace {

class Save : public TPolicyFixture {
 protected:
  void SetUp() override {
    TPolicyFixture::SetUp();
    Host->Add<TIWButton>("btSave");
    Host->Add<TIWEdit>("edName");
    Host->Add<TIWLabel>("lbTotal");
  }
  // Adds a policy of that type holding the components, as the user does it.
  void MakePolicy(const std::string& name, int type, const std::vector<std::string>& components) {
    AddPolicy(name);
    ClickPolicy(Find(*Designer()->tvPolicies, name));
    ChooseType(type);
    for (const std::string& c : components) {
      ClickComponent(Find(*Designer()->tvComponents, c));
      Session->Click("btAddComp");
    }
  }
  std::vector<TRow> Collection() const {
    std::vector<TRow> rows;
    const TzamPolicy& p = *Host->FormPolicy->GetPolicies();
    for (int i = 0; i < p.Count(); ++i)
      rows.push_back({p.GetItem(i)->Name(), JoinComponentNames(*p.GetItem(i)->Components()),
                      p.GetItem(i)->PolicyType(), ""});
    return rows;
  }
  bool DesignerOpen() const { return Designer() != nullptr; }
};

TEST_F(Save, OkStoresTheTreeInTreeOrderAndCloses) {
  Store("Old", "edName", 1);
  Open();
  MakePolicy("CanEdit", 0, {"edName", "btSave", "edName"});
  MakePolicy("CanSee", 3, {});
  Session->Click("btOK");
  EXPECT_FALSE(DesignerOpen());
  EXPECT_EQ(Session->ActiveForm(), Host);
  EXPECT_EQ(Rows(), (std::vector<TRow>{{"Old", "edName", 1, "frmOrders"},
                                       {"CanEdit", "edName,btSave,edName", 0, "frmOrders"},
                                       {"CanSee", "", 3, "frmOrders"}}));
  EXPECT_EQ(Collection(), (std::vector<TRow>{{"Old", "edName", 1, ""},
                                             {"CanEdit", "edName,btSave,edName", 0, ""},
                                             {"CanSee", "", 3, ""}}));
}

TEST_F(Save, OkWithAnUnchangedTreeRebuildsTheSameCollectionAndRows) {
  Store("A", "edName,btSave", 0);
  Store("B", "", 1);
  Store("Odd", "btGone", 7);
  Store("Other", "x", 2, "frmOther");
  const std::vector<TRow> before = Rows();
  Open();
  Session->Click("btOK");
  EXPECT_FALSE(DesignerOpen());
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(Collection(),
            (std::vector<TRow>{
                {"A", "edName,btSave", 0, ""}, {"B", "", 1, ""}, {"Odd", "btGone", 7, ""}}));
}

TEST_F(Save, APolicyWithoutTypeIsNamedHighlightedAndNothingIsSaved) {
  Store("A", "edName", 0);
  Open();
  MakePolicy("Typed", 1, {"btSave"});
  AddPolicy("Untyped");
  ClickPolicy(0);  // highlight elsewhere first
  Permissions().Close();
  const std::vector<TRow> rows = Rows();
  const std::vector<TRow> collection = Collection();

  Session->Click("btOK");
  TIWFormPolicyDesigner* d = Designer();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->lbWarning->Caption(), "Choose a type for policy Untyped.");
  const int untyped = Find(*d->tvPolicies, "Untyped");
  EXPECT_EQ(d->PoliciesIndex(), untyped);
  EXPECT_EQ(d->tvPolicies->Selected(), d->tvPolicies->Items().Items(untyped));
  EXPECT_EQ(d->tvPolicies->Items().Items(0)->Font().Color(), clBlue);
  EXPECT_TRUE(d->rgPolicyType->Enabled());
  EXPECT_EQ(d->rgPolicyType->ItemIndex(), -1);
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(Collection(), collection);
  EXPECT_FALSE(Permissions().Active());

  // Given a type, it saves.
  ChooseType(2);
  Session->Click("btOK");
  EXPECT_FALSE(DesignerOpen());
  EXPECT_EQ(Rows(), (std::vector<TRow>{{"A", "edName", 0, "frmOrders"},
                                       {"Typed", "btSave", 1, "frmOrders"},
                                       {"Untyped", "", 2, "frmOrders"}}));
}

TEST_F(Save, DeletingAStoredPolicyTakesEffectAtOnceAndSurvivesCancel) {
  Store("Keep", "edName", 0);
  Store("Drop", "btSave,edName", 1);
  Store("Drop", "x", 1, "frmOther");   // same name, other form: not this designer's
  Store("Fresh", "y", 2, "frmOther");  // a name this designer only adds
  Open();
  ClickPolicy(Find(*Designer()->tvPolicies, "Drop"));
  Session->Click("btDelPolicy");
  const std::vector<TRow> afterDelete = {{"Keep", "edName", 0, "frmOrders"},
                                         {"Drop", "x", 1, "frmOther"},
                                         {"Fresh", "y", 2, "frmOther"}};
  EXPECT_EQ(Rows(), afterDelete);
  EXPECT_EQ(Flat(*Designer()->tvPolicies), (std::vector<std::string>{"Keep", "  edName"}));
  EXPECT_EQ(Designer()->PoliciesIndex(), -1);

  // A policy added here and deleted before OK never touches storage, even when another form
  // has one of that name.
  AddPolicy("Fresh");
  Session->Click("btDelPolicy");
  EXPECT_EQ(Rows(), afterDelete);
  EXPECT_EQ(Flat(*Designer()->tvPolicies), (std::vector<std::string>{"Keep", "  edName"}));

  Session->Click("btCancel");
  EXPECT_FALSE(DesignerOpen());
  EXPECT_EQ(Rows(), afterDelete);
}

TEST_F(Save, CancelSavesNothing) {
  Store("A", "edName", 0);
  Open();
  MakePolicy("B", 1, {"btSave"});
  ClickPolicy(0);
  ChooseType(3);
  Session->Click("btCancel");
  EXPECT_FALSE(DesignerOpen());
  EXPECT_EQ(Rows(), (std::vector<TRow>{{"A", "edName", 0, "frmOrders"}}));
  EXPECT_EQ(Collection(), (std::vector<TRow>{{"A", "edName", 0, ""}}));
}

TEST_F(Save, ThePermissionsDatasetIsLeftAsItWasFound) {
  struct Case {
    const char* What;
    bool OpenBefore;
    const char* Button;  // "btOK" or "btDelPolicy"
    int Opens, Closes;   // during the command
  } const cases[] = {
      {"save, closed before", false, "btOK", 1, 1},
      {"save, open before", true, "btOK", 0, 0},
      {"delete, closed before", false, "btDelPolicy", 1, 1},
      {"delete, open before", true, "btDelPolicy", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TearDown();
    SetUp();
    Store("A", "edName", 0);
    Open();
    ClickPolicy(0);
    if (!c.OpenBefore) Permissions().Close();
    int opens = 0, closes = 0;
    Permissions().SetAfterOpen([&](TDataSet*) { ++opens; });
    Permissions().SetAfterClose([&](TDataSet*) { ++closes; });
    Session->Click(c.Button);
    EXPECT_EQ(Permissions().Active(), c.OpenBefore);
    EXPECT_EQ(opens, c.Opens);
    EXPECT_EQ(closes, c.Closes);
    Permissions().SetAfterOpen({});
    Permissions().SetAfterClose({});
    EXPECT_EQ(Rows().size(), std::string(c.Button) == "btOK" ? 1u : 0u);
  }
}

TEST_F(Save, AFailingSaveKeepsTheDesignerOpenWithTheErrorAndClosesWhatItOpened) {
  Store("A", "edName", 0);
  Store("B", "btSave", 1);
  Open();
  Sm().PermissionBindary()->SetItemField("NoSuchColumn");
  Permissions().Close();
  const TIWAnswer& answer = Session->Click("btOK");
  TIWFormPolicyDesigner* d = Designer();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(answer.Kind, TIWAnswer::akChanges);
  // The error banner, escaped, is part of the answer.
  EXPECT_TRUE(Contains(answer.Body, HtmlEscape("Field 'NoSuchColumn' not found"))) << answer.Body;
  EXPECT_FALSE(Permissions().Active());
  // The collection stays as far as it was rebuilt: the first policy, whose registration
  // failed.
  EXPECT_EQ(Collection(), (std::vector<TRow>{{"A", "edName", 0, ""}}));
  Sm().PermissionBindary()->SetItemField("Item");
  Session->Click("btOK");
  EXPECT_FALSE(DesignerOpen());
  EXPECT_EQ(Rows(),
            (std::vector<TRow>{{"A", "edName", 0, "frmOrders"}, {"B", "btSave", 1, "frmOrders"}}));
}

TEST_F(Save, NamesWithMarkupQuotesCommasAndNonAsciiTextComeBackExactly) {
  const std::string name = R"(<script>alert("x")</script>, 'ü' & "Grüße")";
  Open();
  MakePolicy(name, 0, {"edName"});
  EXPECT_FALSE(Contains(Session->Page(), "<script>alert"));
  Session->Click("btOK");
  EXPECT_EQ(Rows(), (std::vector<TRow>{{name, "edName", 0, "frmOrders"}}));

  TIWFormPolicyDesigner& again = Open();
  EXPECT_EQ(Flat(*again.tvPolicies), (std::vector<std::string>{name, "  edName"}));
  EXPECT_EQ(again.tvPolicies->Items().Items(0)->Caption(), HtmlEscape(name));
  EXPECT_FALSE(Contains(Session->Page(), "<script>alert"));
}

TEST_F(Save, ADesignerWhoseFormPolicyWentSavesNothing) {
  Store("A", "edName", 0);
  Open();
  delete Host->FormPolicy;
  Host->FormPolicy = nullptr;
  EXPECT_EQ(Designer()->FormPolicy(), nullptr);
  EXPECT_EQ(Designer()->ZamPolicy(), nullptr);
  ClickPolicy(0);
  Session->Click("btDelPolicy");  // only the tree item goes
  Session->Click("btOK");
  EXPECT_FALSE(DesignerOpen());
  EXPECT_EQ(Rows(), (std::vector<TRow>{{"A", "edName", 0, "frmOrders"}}));
}

// A designer the platform opens as the main form, not through the launcher.
TEST(MainFormDesigner, StartsEmptyDeletesOnlyTreeItemsAndOkSavesNothing) {
  TIWTestSession s;  // no form of its own: the registered main form
  s.Load();
  auto* d = dynamic_cast<TIWFormPolicyDesigner*>(s.ActiveForm());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->tvPolicies->Items().Count(), 0);
  EXPECT_EQ(d->tvComponents->Items().Count(), 0);
  s.KeyUp("edAddPolicy", "Lonely");
  s.Click("btAddPolicy");
  ASSERT_EQ(d->tvPolicies->Items().Count(), 1);
  s.Click("btDelPolicy");
  EXPECT_EQ(d->tvPolicies->Items().Count(), 0);
  s.KeyUp("edAddPolicy", "Lonely");
  s.Click("btAddPolicy");
  const std::string id = d->FormId();
  s.Click("btOK");  // closes; a new main form takes its place
  ASSERT_NE(s.ActiveForm(), nullptr);
  EXPECT_NE(s.ActiveForm()->FormId(), id);
  EXPECT_NE(dynamic_cast<TIWFormPolicyDesigner*>(s.ActiveForm()), nullptr);
}

}  // namespace
