#include "package/design/uIWFormPolicyDesignerProp.h"

#include <gtest/gtest.h>

#include "SecurityFixture.h"
#include "TestComponents.h"
#include "core/dialogs/frmFormPolicy.h"
#include "platform/forms/TreeView.h"

namespace {

class FormPolicyProperty : public SecurityFixture {
 protected:
  std::unique_ptr<TPropertyEditor> PoliciesEditor() {
    auto e = FindPropertyEditor(&designer, {formPolicy}, "Policies");
    EXPECT_NE(dynamic_cast<TzamIWFormPolicyProperty*>(e.get()), nullptr);
    return e;
  }
  void AddControls() {
    Add<TLabel>("Label2");
    Add<TEdit>("Edit1");
    Add<TLabel>("Label1");
    Add<TPanel>("Panel1");
    Add<TTabPage>("TabPage1");
    Add<TTimerLike>("Timer1");
    Add<TDBText>("DBText1");
    Add<Tlabel>("lbl1");
  }
  TzamPermissionBindary& Permissions() { return *manager->PermissionBindary(); }
  // "Text(image)" per node, children indented by "-", in display order.
  static std::vector<std::string> Listing(const TTreeView& tree) {
    std::vector<std::string> r;
    for (int i = 0; i < tree.Items().Count(); ++i) {
      const TTreeNode* n = tree.Items().Item(i);
      EXPECT_EQ(n->ImageIndex(), n->SelectedIndex()) << n->Text();
      r.push_back(std::string(size_t(n->Level()), '-') + n->Text() + "(" +
                  IntToStr(n->ImageIndex()) + ")");
    }
    return r;
  }
  // "Name:type:a,b" per item of the form policy's collection.
  std::vector<std::string> Collection() {
    std::vector<std::string> r;
    for (int i = 0; i < formPolicy->Policies()->Count(); ++i) {
      const TzamPolicyItem* p = formPolicy->Policies()->GetItem(i);
      std::string names;
      for (int j = 0; j < p->Components()->Count(); ++j)
        names += (j ? "," : "") + p->Components()->Strings(j);
      r.push_back(p->Name() + ":" + IntToStr(p->PolicyType()) + ":" + names);
    }
    return r;
  }
  static TTreeNode* FindNode(const TTreeView& tree, const std::string& text) {
    for (int i = 0; i < tree.Items().Count(); ++i)
      if (tree.Items().Item(i)->Text() == text) return tree.Items().Item(i);
    ADD_FAILURE() << "no node " << text;
    return nullptr;
  }
};

TEST_F(FormPolicyProperty, ItShowsAFixedTextAndIgnoresTyping) {
  auto e = PoliciesEditor();
  EXPECT_EQ(e->GetValue(), "(TzamPolicy)");
  e->SetValue("anything");
  EXPECT_EQ(e->GetAttributes(), unsigned(paMultiSelect | paRevertable | paDialog));
  TzamFormPolicy other(&root);
  TzamIWFormPolicyProperty both(
      {&designer, {formPolicy, &other}, e->GetComponent(0)->ClassInfo().FindProperty("Policies")});
  EXPECT_TRUE(both.AllEqual());
  EXPECT_FALSE(designer.IsModified());
}

TEST_F(FormPolicyProperty, ClassImagesFollowTheUpperCasedName) {
  const std::pair<const char*, int> cases[] = {
      {"TLabel", 1},       {"tdbtext", 1},   {"TEdit", 2},     {"TDBEdit", 2},
      {"TButton", 3},      {"TBitBtn", 3},   {"TCheckBox", 4}, {"TDBCheckBox", 4},
      {"TRadioButton", 5}, {"TMenuItem", 6}, {"TListBox", 7},  {"TDBListBox", 7},
      {"TMemo", 8},        {"TDBMemo", 8},   {"TPanel", 9},    {"TIWButton", 9},
      {"TLabelEx", 9},     {"", 9}};
  for (auto [name, image] : cases)
    EXPECT_EQ(TzamIWFormPolicyProperty::GetClassImage(name), image) << name;
}

TEST_F(FormPolicyProperty, TheComponentsTreeIsGroupedSortedAndPictured) {
  // A designed form of its own, so that its first class node is not the first in order.
  TForm form2(nullptr);
  form2.SetName("Form2");
  TFormDesigner designer2(&form2);
  for (auto [cls, name] : std::initializer_list<std::pair<const TClassInfo*, const char*>>{
           {&TLabel::StaticClassInfo(), "Label2"},
           {&TEdit::StaticClassInfo(), "Edit1"},
           {&TLabel::StaticClassInfo(), "Label1"},
           {&TPanel::StaticClassInfo(), "Panel1"},
           {&TTabPage::StaticClassInfo(), "TabPage1"},
           {&TTimerLike::StaticClassInfo(), "Timer1"},
           {&TDBText::StaticClassInfo(), "DBText1"},
           {&Tlabel::StaticClassInfo(), "lbl1"}})
    cls->Create(&form2)->SetName(name);
  auto* policy2 = new TzamFormPolicy(&form2);
  policy2->SetName("FormPolicy2");
  policy2->SetSecurityManager(manager);
  policy2->Policies()->Add()->SetName("Untouched");

  host.Expect([&](TForm& form) {
    auto& dlg = dynamic_cast<TfrmFormPolicy&>(form);
    EXPECT_EQ(Listing(*dlg.tvComponents),
              (std::vector<std::string>{"TDBText(1)", "-DBText1(-1)", "TEdit(2)", "-Edit1(-1)",
                                        "TLabel(1)", "-Label1(-1)", "-Label2(-1)", "Tlabel(1)",
                                        "-lbl1(-1)", "TPanel(9)", "-Panel1(-1)", "TTabPage(9)",
                                        "-TabPage1(-1)"}));
    // The first class node made stays selected after the sort.
    EXPECT_NE(dlg.tvComponents->Selected(), nullptr);
    EXPECT_EQ(dlg.tvComponents->Selected(), dlg.tvComponents->Items().TopLevel()[2]);
    EXPECT_TRUE(dlg.tvComponents->Items().Item(0)->Expanded());
    EXPECT_EQ(dlg.Owner(), nullptr);
    return mrCancel;
  });
  FindPropertyEditor(&designer2, {policy2}, "Policies")->Edit();
  // Cancel: LoadPolicies has refilled the collection (nothing stored), nothing else changed.
  EXPECT_EQ(policy2->Policies()->Count(), 0);
  EXPECT_EQ(StoredPolicies(), std::vector<std::string>{});
  EXPECT_FALSE(designer2.IsModified());
  EXPECT_FALSE(tables[5]->Active());
}

TEST_F(FormPolicyProperty, DataSourcesAreListedForTheirEnabledProperty) {
  host.Expect([&](TForm& form) {
    auto& dlg = dynamic_cast<TfrmFormPolicy&>(form);
    EXPECT_EQ(
        Listing(*dlg.tvComponents),
        (std::vector<std::string>{"TDataSource(9)", "-dsGroupMembers(-1)",
                                  "-dsGroupPermissions(-1)", "-dsGroups(-1)", "-dsPermissions(-1)",
                                  "-dsUserPermissions(-1)", "-dsUsers(-1)"}));
    return mrCancel;
  });
  PoliciesEditor()->Edit();
}

TEST_F(FormPolicyProperty, StoredPoliciesAreShownEditedAndSavedOnOK) {
  AddControls();
  Permissions().RegisterPolicy("CanEdit", "Edit1,Gone,Label1", "Form1", ptShowHide);
  Permissions().RegisterPolicy("Odd", "", "Form1", 7);
  Permissions().RegisterPolicy("Elsewhere", "Edit1", "Form2", ptReadOnly);
  tables[5]->Close();
  host.Expect([&](TForm& form) {
    auto& dlg = dynamic_cast<TfrmFormPolicy&>(form);
    // A stored name without a component on the form is dropped; a type outside 0..3 is kept.
    EXPECT_EQ(Listing(*dlg.tvPolicies),
              (std::vector<std::string>{"CanEdit(1)", "-Edit1(4)", "-Label1(4)", "Odd(7)"}));
    EXPECT_TRUE(dlg.tvPolicies->Items().Item(0)->Expanded());
    dlg.edPolicyName->SetText("ReadOnlyPanel");
    dlg.btAddPolicy->Click();
    dlg.cbPolicyType->SetItemIndex(3);
    dlg.tvComponents->SetSelected(FindNode(*dlg.tvComponents, "Panel1"));
    dlg.btAddComp->Click();
    dlg.tvComponents->SetSelected(FindNode(*dlg.tvComponents, "lbl1"));
    dlg.btAddComp->Click();
    // Retyping Odd through the type box keeps its node's image equal to the type.
    dlg.tvPolicies->SetSelected(FindNode(*dlg.tvPolicies, "Odd"));
    EXPECT_EQ(dlg.cbPolicyType->ItemIndex(), -1);
    dlg.cbPolicyType->SetItemIndex(2);
    EXPECT_EQ(FindNode(*dlg.tvPolicies, "Odd")->ImageIndex(), 2);
    EXPECT_FALSE(tables[5]->Active());  // opened only for the save
    dlg.btOK->Click();
    return mrNone;
  });
  PoliciesEditor()->Edit();
  EXPECT_EQ(Collection(), (std::vector<std::string>{"CanEdit:1:Edit1,Label1",
                                                    "Odd:2:", "ReadOnlyPanel:3:Panel1,lbl1"}));
  EXPECT_EQ(StoredPolicies(), (std::vector<std::string>{"CanEdit|Edit1,Label1|1|Form1",
                                                        "Odd||2|Form1", "Elsewhere|Edit1|3|Form2",
                                                        "ReadOnlyPanel|Panel1,lbl1|3|Form1"}));
  EXPECT_EQ(designer.ModifiedCount(), 1);
  EXPECT_FALSE(tables[5]->Active());
}

TEST_F(FormPolicyProperty, EveryPolicyNodeIsRegisteredInTreeOrderEvenTwiceByName) {
  tables[5]->Open();
  host.Expect([&](TForm& form) {
    auto& dlg = dynamic_cast<TfrmFormPolicy&>(form);
    TTreeNode* a = dlg.tvPolicies->Items().AddChild(nullptr, "Dup");
    a->SetImageIndex(0);
    TTreeNode* b = dlg.tvPolicies->Items().AddChild(nullptr, "Dup");
    b->SetImageIndex(2);
    dlg.tvPolicies->Items().AddChild(b, "");  // an empty name still counts as a component
    dlg.tvPolicies->Items().AddChild(b, "x");
    return mrOk;
  });
  PoliciesEditor()->Edit();
  EXPECT_EQ(Collection(), (std::vector<std::string>{"Dup:0:", "Dup:2:,x"}));
  // The second registration of the name replaced the first; "" then "x" joins without a comma.
  EXPECT_EQ(StoredPolicies(), std::vector<std::string>{"Dup|x|2|Form1"});
  EXPECT_TRUE(tables[5]->Active());  // open before, open after
}

TEST_F(FormPolicyProperty, AFailedSaveClosesWhatItOpenedAndGivesNoNotification) {
  formPolicy->Policies()->Add()->SetName("Before");
  host.Expect([&](TForm& form) {
    auto& dlg = dynamic_cast<TfrmFormPolicy&>(form);
    dlg.tvPolicies->Items().AddChild(nullptr, "First")->SetImageIndex(0);
    dlg.tvPolicies->Items().AddChild(nullptr, "Second")->SetImageIndex(0);
    Permissions().SetItemField("NoSuchColumn");
    return mrOk;
  });
  EXPECT_THROW(PoliciesEditor()->Edit(), EDatabaseError);
  EXPECT_EQ(Collection(), std::vector<std::string>{"First:0:"});  // rebuilt as far as it got
  EXPECT_FALSE(tables[5]->Active());
  EXPECT_FALSE(designer.IsModified());
}

TEST_F(FormPolicyProperty, WiringGapsAreReportedBeforeAnythingIsCreated) {
  TDataSource noDataSet(nullptr);
  struct Case {
    std::function<void()> breakIt;
    const char* message;
  };
  const Case cases[] = {
      {[&] { formPolicy->SetSecurityManager(nullptr); }, "You must specify a SecurityManager."},
      {[&] { Permissions().SetDataSource(nullptr); },
       "You must specify a DataSource for the SecurityManager's PermissionBindary."},
      {[&] { Permissions().SetDataSource(&noDataSet); },
       "You must specify a DataSet for the DataSource of the SecurityManager's PermissionBindary."},
  };
  for (const Case& c : cases) {
    c.breakIt();
    auto verb = registry.CreateComponentEditor(formPolicy, &designer);
    for (auto run : {std::function<void()>([&] { PoliciesEditor()->Edit(); }),
                     std::function<void()>([&] { verb->ExecuteVerb(0); }),
                     std::function<void()>([&] { verb->Edit(); })}) {
      try {
        run();
        ADD_FAILURE() << "no exception for " << c.message;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
    EXPECT_TRUE(host.Shown().empty());
    EXPECT_FALSE(designer.IsModified());
    formPolicy->SetSecurityManager(manager);
    WireAll();
  }
}

TEST_F(FormPolicyProperty, TheVerbKeepsThePermissionsDataSetOpenAndMarksTheFormEvenOnCancel) {
  for (bool openBefore : {false, true}) {
    SCOPED_TRACE(openBefore);
    tables[5]->SetActive(openBefore);
    designer.ClearModified();
    host.Expect([&](TForm& form) {
      EXPECT_EQ(form.ClassName(), "TfrmFormPolicy");
      EXPECT_TRUE(tables[5]->Active());
      return mrCancel;
    });
    registry.CreateComponentEditor(formPolicy, &designer)->ExecuteVerb(0);
    EXPECT_EQ(tables[5]->Active(), openBefore);
    EXPECT_EQ(designer.ModifiedCount(), 1);
  }
  // OK: the property editor's notification and the verb's.
  tables[5]->Close();
  designer.ClearModified();
  host.ExpectClose(mrOk);
  registry.CreateComponentEditor(formPolicy, &designer)->ExecuteVerb(0);
  EXPECT_EQ(designer.ModifiedCount(), 2);
  // Double-click goes straight to the property editor: no dataset is opened for it.
  host.Expect([&](TForm&) {
    EXPECT_FALSE(tables[5]->Active());
    return mrCancel;
  });
  registry.CreateComponentEditor(formPolicy, &designer)->Edit();
  EXPECT_EQ(designer.ModifiedCount(), 2);
  // Another index only checks, opens and closes.
  registry.CreateComponentEditor(formPolicy, &designer)->ExecuteVerb(1);
  EXPECT_EQ(host.Shown().size(), 4u);
  EXPECT_FALSE(tables[5]->Active());
}

}  // namespace
