// The designer form as a user drives it through the page: its initial state, typing and
// adding policies, highlighting, the type choice, adding and deleting components, and which
// buttons the render step makes available.
#include <gtest/gtest.h>

#include "tests/package/policy/PolicyHarness.h"

using namespace policytest;

namespace {

// The availability of the page's buttons and the type selector, in a fixed order.
struct TState {
  bool AddPolicy, DelPolicy, Types, AddComp, DelComp;
  bool operator==(const TState&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TState& s) {
  return os << "AddPolicy=" << s.AddPolicy << " DelPolicy=" << s.DelPolicy << " Types=" << s.Types
            << " AddComp=" << s.AddComp << " DelComp=" << s.DelComp;
}

class Designer : public TPolicyFixture {
 protected:
  void SetUp() override {
    TPolicyFixture::SetUp();
    Host->Add<TIWButton>("btSave");
    Host->Add<TIWLabel>("lbTotal");
    Host->Add<TIWEdit>("edName");
    Store("Admin", "edName", 2);
    D = &Open();
  }
  TState State() const {
    return {D->btAddPolicy->Enabled(), D->btDelPolicy->Enabled(),
            D->rgPolicyType->Enabled() && D->rgPolicyType->Editable(), D->btAddComp->Enabled(),
            D->btDelComp->Enabled()};
  }
  int PolicyCount() const {
    int n = 0;
    for (int i = 0; i < D->tvPolicies->Items().Count(); ++i)
      n += D->tvPolicies->Items().Items(i)->Parent() == nullptr;
    return n;
  }

  TIWFormPolicyDesigner* D = nullptr;
};

TEST_F(Designer, StartsWithNothingHighlightedNoTypeAndAddPolicyDisabled) {
  EXPECT_EQ(State(), (TState{false, false, false, false, false}));
  EXPECT_EQ(D->rgPolicyType->ItemIndex(), -1);
  EXPECT_TRUE(D->rgPolicyType->RawText());
  EXPECT_EQ(D->lbWarning->Caption(), "");
  EXPECT_EQ(D->lbWarning->Font().Color(), clWebRED);
  EXPECT_EQ(D->PoliciesIndex(), -1);
  EXPECT_EQ(D->ComponentsIndex(), -1);

  const std::vector<std::string> items = {
      R"(<img src="/files/disable.gif"> Set policy type as enable/disable)",
      R"(<img src="/files/hide.gif"> Set policy type as show/hide)",
      R"(<img src="/files/custom.gif"> Set policy type as custom action)",
      R"(<img src="/files/readonly.gif"> Set policy type as readonly)"};
  ASSERT_EQ(D->rgPolicyType->Items().Count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(D->rgPolicyType->Items().Strings(i), items[i]);
    // Shown as markup; the page gives the icon an empty alt, the label beside it saying it all.
    std::string shown = items[i];
    shown.insert(4, " alt=\"\"");
    EXPECT_TRUE(Contains(Session->Page(), shown)) << "shown as markup: " << shown;
  }

  struct Caption {
    TIWButton* Button;
    const char* Text;
    const char* Confirm;
  } const buttons[] = {
      {D->btAddPolicy, "Add Policy", ""},
      {D->btDelPolicy, "Delete Policy",
       R"(return confirm("Are you sure you want to delete the selected Policy?");)"},
      {D->btAddComp, "Add Component", ""},
      {D->btDelComp, "Delete Component",
       R"(return confirm("Are you sure you want to delete the selected Component?");)"},
      {D->btOK, "OK", ""},
      {D->btCancel, "Cancel", ""},
  };
  for (const Caption& b : buttons) {
    SCOPED_TRACE(b.Text);
    EXPECT_EQ(b.Button->Caption(), b.Text);
    EXPECT_EQ(b.Button->ScriptEvents().Value("onClick"), b.Confirm);
  }
  EXPECT_EQ(D->lbPolicies->Caption(), "Policies");
  EXPECT_EQ(D->lbComponents->Caption(), "Components");
  EXPECT_EQ(D->lbFormPolicy->Caption(), "Form Policy");
  EXPECT_TRUE(D->lbFormPolicy->Font().Bold());
  EXPECT_EQ(D->IWImageFile1->ImageFile().URL(), "/files/policy.gif");
  EXPECT_EQ(D->IWRegion2->Color(), 16311509);
  EXPECT_TRUE(D->edAddPolicy->SubmitOnAsyncEvent());
}

TEST_F(Designer, TypingEnablesAddPolicyAndEmptyingDisablesItAgain) {
  Type("Cl");
  EXPECT_TRUE(D->btAddPolicy->Enabled());
  Type("");
  EXPECT_FALSE(D->btAddPolicy->Enabled());
  Session->Click("btAddPolicy");  // refused by the server while disabled
  EXPECT_EQ(PolicyCount(), 1);
}

TEST_F(Designer, DuplicateNamesFoldOnAsciiLettersOnly) {
  // Admin holds a component item edName, which does not block that name.
  ClickPolicy(0);
  AddPolicy("Ärger");
  struct Case {
    const char* Name;
    bool Duplicate;
  } const cases[] = {
      {"ADMIN", true},  {"aDmIn", true},   {"Admin ", false},  // nothing is trimmed
      {"ärger", false},                                        // Ä and ä are not folded
      {"äRGER", true},                      // the letters after them are: the entry just added
      {"ÄRGER", true},  {"edName", false},  // component items are not compared
      {"ADMIN ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int before = PolicyCount();
    const int highlight = D->PoliciesIndex();
    AddPolicy(c.Name);
    EXPECT_EQ(D->edAddPolicy->Text(), c.Name);  // kept either way
    if (c.Duplicate) {
      EXPECT_EQ(PolicyCount(), before);
      EXPECT_EQ(D->lbWarning->Caption(), "Policyname already exists.");
      EXPECT_EQ(D->PoliciesIndex(), highlight);
    } else {
      EXPECT_EQ(PolicyCount(), before + 1);
      EXPECT_EQ(D->lbWarning->Caption(), "");
      EXPECT_EQ(PlainCaption(*D->tvPolicies->Items().Items(D->PoliciesIndex())), c.Name);
    }
  }
}

TEST_F(Designer, TheWarningStaysUntilAPolicyIsAddedAndASecondClickReportsTheDuplicate) {
  AddPolicy("Clerk");
  EXPECT_EQ(D->lbWarning->Caption(), "");
  EXPECT_TRUE(D->btAddPolicy->Enabled());
  Session->Click("btAddPolicy");
  EXPECT_EQ(D->lbWarning->Caption(), "Policyname already exists.");
  Type("");
  Type("Cl");
  EXPECT_EQ(D->lbWarning->Caption(), "Policyname already exists.");
  AddPolicy("Manager");
  EXPECT_EQ(D->lbWarning->Caption(), "");
}

TEST_F(Designer, ANewPolicyIsHighlightedWithoutIconOrTypeAndTheOldHighlightTurnsBlue) {
  ClickPolicy(0);
  const std::string markup = R"(<b>"Q&A"</b>)";
  AddPolicy(markup);
  const TIWTreeViewItem& admin = *D->tvPolicies->Items().Items(0);
  const TIWTreeViewItem& added = *D->tvPolicies->Items().Items(D->PoliciesIndex());
  EXPECT_EQ(admin.Caption(), "Admin");
  EXPECT_EQ(admin.Font().Color(), clBlue);
  EXPECT_EQ(PlainCaption(added), markup);
  EXPECT_EQ(added.Caption(), R"(<span style="background-color:blue">)"
                             "&lt;b&gt;&quot;Q&amp;A&quot;&lt;/b&gt;</span>");
  EXPECT_EQ(added.Font().Color(), clWhite);
  EXPECT_EQ(added.Tag(), -1);
  EXPECT_EQ(added.ImageFileName(), "");
  EXPECT_EQ(added.LeafImageFileName(), "");
  EXPECT_EQ(D->tvPolicies->Selected(), &added);
  EXPECT_FALSE(Contains(Session->Page(), markup));
  // The type selector shows that the new policy has no type yet, and is available for it.
  EXPECT_EQ(D->rgPolicyType->ItemIndex(), -1);
  EXPECT_EQ(State(), (TState{true, true, true, false, false}));
}

TEST_F(Designer, ClickingAPolicyShowsItsTypeAndAComponentItemUnderItLocksTheType) {
  ClickPolicy(0);  // Admin, type 2
  EXPECT_EQ(D->rgPolicyType->ItemIndex(), 2);
  EXPECT_EQ(State(), (TState{false, true, true, false, false}));
  EXPECT_EQ(D->tvPolicies->Selected(), D->tvPolicies->Items().Items(0));

  ClickPolicy(1);  // edName under Admin
  EXPECT_EQ(D->rgPolicyType->ItemIndex(), -1);
  EXPECT_EQ(State(), (TState{false, false, false, false, true}));
  // A type sent anyway is refused: the selector is disabled.
  ChooseType(0);
  EXPECT_EQ(D->tvPolicies->Items().Items(0)->Tag(), 2);
  EXPECT_EQ(D->tvPolicies->Items().Items(1)->Tag(), -1);
}

TEST_F(Designer, ChoosingATypeGivesThePolicyItsTagAndIcon) {
  AddPolicy("Clerk");
  const int clerk = D->PoliciesIndex();
  struct Case {
    int Type;
    const char* Icon;
  } const cases[] = {{0, "/files/disable.gif"},
                     {1, "/files/hide.gif"},
                     {2, "/files/custom.gif"},
                     {3, "/files/readonly.gif"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    ChooseType(c.Type);
    const TIWTreeViewItem& item = *D->tvPolicies->Items().Items(clerk);
    EXPECT_EQ(item.Tag(), c.Type);
    EXPECT_EQ(item.ImageFileName(), c.Icon);
    EXPECT_EQ(item.ExpandedImageFileName(), c.Icon);
    EXPECT_EQ(item.LeafImageFileName(), c.Icon);
  }
}

TEST_F(Designer, HighlightMovesWithinATreeAndLeavesTheOtherAlone) {
  const int button = Find(*D->tvComponents, "btSave");
  const int edit = Find(*D->tvComponents, "edName");
  ClickComponent(button);
  ClickPolicy(0);
  ClickComponent(edit);
  const TIWTreeViewItems& items = D->tvComponents->Items();
  EXPECT_EQ(items.Items(button)->Caption(), "btSave");
  EXPECT_EQ(items.Items(button)->Font().Color(), clBlue);
  EXPECT_EQ(items.Items(edit)->Caption(), R"(<span style="background-color:blue">edName</span>)");
  EXPECT_EQ(D->ComponentsIndex(), edit);
  EXPECT_EQ(D->tvComponents->Selected(), items.Items(edit));
  EXPECT_EQ(D->tvComponents->SelectedName(), items.Items(edit)->Name());
  // The policies tree keeps its highlight.
  EXPECT_EQ(D->tvPolicies->Items().Items(0)->Font().Color(), clWhite);
  // Clicking the highlighted item again keeps it highlighted.
  ClickComponent(edit);
  EXPECT_EQ(items.Items(edit)->Font().Color(), clWhite);
}

TEST_F(Designer, AddComponentNeedsAPolicyItemAndAComponentItemHighlighted) {
  const int classItem = Find(*D->tvComponents, "TIWButton");
  const int component = Find(*D->tvComponents, "btSave");
  struct Case {
    const char* What;
    int Policy;     // position in tvPolicies to click, -1: none
    int Component;  // position in tvComponents to click, -1: none
    bool Enabled;
  } const cases[] = {
      {"nothing highlighted", -1, -1, false},
      {"only a policy", 0, -1, false},
      {"only a component", -1, component, false},
      {"a policy and a class item", 0, classItem, false},
      {"a component item of a policy and a component", 1, component, false},
      {"a policy and a component", 0, component, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TearDown();
    SetUp();
    if (c.Policy >= 0) ClickPolicy(c.Policy);
    if (c.Component >= 0) ClickComponent(c.Component);
    EXPECT_EQ(D->btAddComp->Enabled(), c.Enabled);
    const int before = D->tvPolicies->Items().Count();
    Session->Click("btAddComp");
    EXPECT_EQ(D->tvPolicies->Items().Count(), before + (c.Enabled ? 1 : 0));
  }
}

TEST_F(Designer, ComponentsCanBeAddedInARowAndTwice) {
  AddPolicy("Clerk");
  const int clerk = D->PoliciesIndex();
  for (const char* name : {"btSave", "edName", "btSave"}) {
    ClickComponent(Find(*D->tvComponents, name));
    ASSERT_TRUE(D->btAddComp->Enabled()) << name;
    Session->Click("btAddComp");
  }
  EXPECT_EQ(Flat(*D->tvPolicies), (std::vector<std::string>{"Admin", "  edName", "Clerk",
                                                            "  btSave", "  edName", "  btSave"}));
  // The policy keeps the highlight and the selection; the new items show no highlight.
  EXPECT_EQ(D->PoliciesIndex(), clerk);
  EXPECT_EQ(D->tvPolicies->Selected(), D->tvPolicies->Items().Items(clerk));
  EXPECT_EQ(D->tvPolicies->Items().Items(clerk)->Font().Color(), clWhite);
  const TIWTreeViewItem& last = *D->tvPolicies->Items().Items(5);
  EXPECT_EQ(last.Caption(), "btSave");
  EXPECT_EQ(last.Tag(), -1);
  EXPECT_EQ(last.LeafImageFileName(), "/files/component.gif");
  EXPECT_EQ(last.ImageFileName(), "");
}

TEST_F(Designer, DeleteComponentRemovesTheHighlightedComponentItemOnly) {
  ClickPolicy(1);  // edName under Admin
  Session->Click("btDelComp");
  EXPECT_EQ(Flat(*D->tvPolicies), (std::vector<std::string>{"Admin"}));
  EXPECT_EQ(D->PoliciesIndex(), -1);
  EXPECT_EQ(State(), (TState{false, false, false, false, false}));
  // Nothing is stored before OK.
  EXPECT_EQ(Rows(), (std::vector<TRow>{{"Admin", "edName", 2, "frmOrders"}}));
}

}  // namespace
