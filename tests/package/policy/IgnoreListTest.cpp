// The launcher's ignore list: identity look-up, display names, copying, free notification
// and streaming with the host form.
#include <gtest/gtest.h>

#include <vector>

#include "core/FormPolicy.h"
#include "package/policy/uIWFormPolicyDlg.h"
#include "platform/rtl/Streaming.h"
#include "platform/web/StdCtrls.h"

namespace {

class IgnoreList : public ::testing::Test {
 protected:
  IgnoreList() : Form(nullptr) {
    Form.SetName("frmHost");
    Dlg = new TzamIWFormPolicyDlg(&Form);  // owned by the form
    Dlg->SetName("dlg");
    A = new TIWButton(&Form);  // owned by the form
    A->SetName("btA");
    B = new TIWButton(&Form);  // owned by the form
    B->SetName("btB");
  }
  TControlCollection& List() { return *Dlg->IgnoreList(); }

  TComponent Form;
  TzamIWFormPolicyDlg* Dlg;
  TIWButton* A;
  TIWButton* B;
};

TEST_F(IgnoreList, IsIgnoredAnswersByIdentityOnly) {
  struct Case {
    const char* What;
    std::vector<int> Items;  // 0: no component, 1: A, 2: B
    TComponent* Probe;
    bool Ignored;
  };
  TIWButton sameName(nullptr);  // another object with A's name
  sameName.SetName("btA");
  const Case cases[] = {
      {"empty list", {}, A, false},
      {"listed", {1}, A, true},
      {"listed after an empty item", {0, 2, 1}, A, true},
      {"not listed", {2}, A, false},
      {"another object of the same name", {1}, &sameName, false},
      {"nullptr with an empty item present", {0}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    List().Clear();
    for (int which : c.Items)
      List().Add()->SetComponent(which == 1   ? A
                                 : which == 2 ? static_cast<TComponent*>(B)
                                              : nullptr);
    EXPECT_EQ(List().IsIgnored(c.Probe), c.Ignored);
  }
}

TEST_F(IgnoreList, DisplayNameIsTheComponentsNameOrItemAndIndex) {
  List().Add();
  List().Add()->SetComponent(B);
  List().Add();
  EXPECT_EQ(List().GetItem(0)->GetDisplayName(), "Item 0");
  EXPECT_EQ(List().GetItem(1)->GetDisplayName(), "btB");
  EXPECT_EQ(List().GetItem(2)->GetDisplayName(), "Item 2");
  EXPECT_FALSE(List().IsIgnored(A));  // the empty items ignore nothing
  EXPECT_EQ(List().GetOwner(), Dlg);
  EXPECT_EQ(List().Insert(0)->Index(), 0);
  EXPECT_EQ(List().GetItem(2)->GetDisplayName(), "btB");
}

TEST_F(IgnoreList, AssignCopiesTheReferenceAndRefusesOtherKinds) {
  TControlItem* a = List().Add();
  a->SetComponent(A);
  TControlItem* b = List().Add();
  List().SetItem(1, *a);
  EXPECT_EQ(b->Component(), A);

  TStringList notAnItem;
  EXPECT_THROW(b->Assign(notAnItem), EInvalidCast);
  EXPECT_EQ(b->Component(), A);

  // Writing the property copies the given list into the owned one.
  TControlCollection other(nullptr);
  other.Add()->SetComponent(B);
  Dlg->SetIgnoreList(other);
  ASSERT_EQ(List().Count(), 1);
  EXPECT_EQ(List().GetItem(0)->Component(), B);
  EXPECT_NE(List().GetItem(0), other.GetItem(0));
}

TEST_F(IgnoreList, EntriesAndFormPolicyAreClearedWhenTheirComponentGoes) {
  List().Add()->SetComponent(A);
  List().Add()->SetComponent(B);
  List().Add()->SetComponent(A);
  // An item that moves to another component still hears of the first one's siblings.
  List().GetItem(2)->SetComponent(B);
  delete A;  // the form hears of it and forgets it
  A = nullptr;
  EXPECT_EQ(List().GetItem(0)->Component(), nullptr);
  EXPECT_EQ(List().GetItem(1)->Component(), B);
  EXPECT_EQ(List().GetItem(2)->Component(), B);
  List().Delete(1);
  delete B;  // still watched for the item left
  B = nullptr;
  EXPECT_EQ(List().GetItem(1)->Component(), nullptr);

  auto* fp = new TzamFormPolicy(&Form);  // owned by the form
  Dlg->SetFormPolicy(fp);
  delete fp;
  EXPECT_EQ(Dlg->FormPolicy(), nullptr);
}

TEST_F(IgnoreList, AnItemMovedToAnotherListIsStillClearedThere) {
  TControlCollection other(nullptr);
  TControlItem* item = List().Add();
  item->SetComponent(A);
  item->SetCollection(&other);
  EXPECT_FALSE(List().IsIgnored(A));
  EXPECT_TRUE(other.IsIgnored(A));
  delete A;
  A = nullptr;
  EXPECT_EQ(other.GetItem(0)->Component(), nullptr);
}

TEST_F(IgnoreList, AListOutlivedByItsComponentsLeavesThemUnwatched) {
  // A button that records who told it they stopped watching it.
  class TProbe : public TIWButton {
   public:
    using TIWButton::TIWButton;
    std::vector<TComponent*> Gone;

   protected:
    void Notification(TComponent* component, TOperation operation) override {
      TIWButton::Notification(component, operation);
      if (operation == opRemove) Gone.push_back(component);
    }
  };
  auto* probe = new TProbe(nullptr);
  {
    TControlCollection list(nullptr);
    list.Add()->SetComponent(probe);
    list.Add()->SetComponent(probe);  // two items, two watchers
    EXPECT_TRUE(list.IsIgnored(probe));
    EXPECT_TRUE(probe->Gone.empty());
  }
  // Each item's watcher unhooked itself from the probe as the list went, so the probe's
  // destruction below has nobody stale left to tell.
  EXPECT_EQ(probe->Gone.size(), 2u);

  // A list made afterwards still hears of the probe's end.
  TControlCollection later(nullptr);
  later.Add()->SetComponent(probe);
  delete probe;
  EXPECT_EQ(later.GetItem(0)->Component(), nullptr);
  EXPECT_FALSE(later.IsIgnored(probe));
}

TEST_F(IgnoreList, StreamsWithTheHostFormByComponentName) {
  List().Add()->SetComponent(B);
  List().Add();
  Dlg->SetFormName("Orders");
  const nlohmann::json file = WriteComponent(Form);

  TComponent copy(nullptr);
  copy.SetName("frmHost");
  auto* dlg = new TzamIWFormPolicyDlg(&copy);  // owned by copy
  dlg->SetName("dlg");
  (new TIWButton(&copy))->SetName("btA");  // owned by copy
  auto* b = new TIWButton(&copy);          // owned by copy
  b->SetName("btB");
  TClassRegistry classes;
  ReadComponent(file, copy, classes);
  ASSERT_EQ(dlg->IgnoreList()->Count(), 2);
  EXPECT_EQ(dlg->IgnoreList()->GetItem(0)->Component(), b);
  EXPECT_EQ(dlg->IgnoreList()->GetItem(1)->Component(), nullptr);
  EXPECT_EQ(dlg->FormName(), "Orders");
}

}  // namespace
