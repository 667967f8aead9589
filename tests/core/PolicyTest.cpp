// Policies: RegisterPolicy stores one permission row per policy and form, LoadPolicies
// reads them back into the same collection, DeletePolicy removes one; the component text
// splits on "," exactly.
#include <gtest/gtest.h>

#include "CoreHarness.h"
#include "core/FormPolicy.h"

using coretest::TSecurityFixture;

namespace {

std::vector<std::string> Names(const TStrings& s) {
  std::vector<std::string> r;
  for (int i = 0; i < s.Count(); ++i) r.push_back(s.Strings(i));
  return r;
}

TEST(ComponentNames, SplitOnCommaExactlyAndJoinBack) {
  struct Case {
    std::string Text;
    std::vector<std::string> Names;
  } const cases[] = {
      {"", {}},
      {"edName", {"edName"}},
      {"edName,btSave", {"edName", "btSave"}},
      {"a,,b", {"a", "", "b"}},
      {" a , b ", {" a ", " b "}},  // no trimming, no space splitting
      {"\"q\",x", {"\"q\"", "x"}},  // no quoting rules
      {"a,", {"a", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(SplitComponentNames(c.Text), c.Names);
    TStringList list;
    for (const auto& n : c.Names) list.Add(n);
    EXPECT_EQ(JoinComponentNames(list), c.Text);
  }
}

class PolicyTest : public TSecurityFixture {
 protected:
  void SetUp() override {
    OpenDb();
    Form = std::make_unique<TComponent>(nullptr);
    Form->SetName("frmOrders");
    Fp = new TzamFormPolicy(Form.get());
    Fp->SetSecurityManager(&Sm());
  }
  void TearDown() override {
    Form.reset();
    TSecurityFixture::TearDown();
  }
  TzamPermissionBindary& Perm() { return *Sm().PermissionBindary(); }

  std::unique_ptr<TComponent> Form;
  TzamFormPolicy* Fp = nullptr;
};

TEST_F(PolicyTest, RegisteredPoliciesComeBackExactlyInRegistrationOrder) {
  struct P {
    std::string Name, Components;
    TzamPolicyType Type;
  } const policies[] = {
      {"orders.edit", "edName,btSave", ptEnableDisable},
      {"with, comma", "", ptShowHide},  // a comma in the name is the name's own
      {"O'Brien \"<x>\"", "edA,,edB", ptCustomAction},
      {"untyped", "lb1", 255},
      {"readonly", "edNotes", ptReadOnly},
  };
  for (const P& p : policies) Perm().RegisterPolicy(p.Name, p.Components, "frmOrders", p.Type);
  Perm().RegisterPolicy("other.form", "x", "frmOther", ptShowHide);
  EXPECT_EQ(Text("SELECT Item FROM zam_permissions WHERE PermissionName = 'orders.edit'"),
            "edName,btSave");

  TzamPolicy* collection = Fp->Policies();
  Fp->LoadPolicies("frmOrders");
  EXPECT_EQ(Fp->Policies(), collection);
  ASSERT_EQ(collection->Count(), static_cast<int>(std::size(policies)));
  for (int i = 0; i < collection->Count(); ++i) {
    const P& p = policies[i];
    const TzamPolicyItem* item = collection->GetItem(i);
    SCOPED_TRACE(p.Name);
    EXPECT_EQ(item->Name(), p.Name);
    EXPECT_EQ(item->PolicyType(), p.Type);
    EXPECT_EQ(Names(*item->Components()), SplitComponentNames(p.Components));
    EXPECT_EQ(item->Collection(), collection);
  }
  EXPECT_EQ(collection->FormPolicy(), Fp);

  // Loading again gives the same contents, not a second copy.
  Fp->LoadPolicies("frmOrders");
  EXPECT_EQ(collection->Count(), static_cast<int>(std::size(policies)));
  Fp->LoadPolicies("frmorders");  // form names are exact too
  EXPECT_EQ(collection->Count(), 0);
}

TEST_F(PolicyTest, RegisteringAgainReplacesInPlacePerPolicyAndForm) {
  Perm().RegisterPolicy("p1", "a", "frmOrders", ptEnableDisable);
  Perm().RegisterPolicy("p2", "b", "frmOrders", ptEnableDisable);
  Perm().RegisterPolicy("p1", "a,c", "frmOrders", ptShowHide);
  Perm().RegisterPolicy("p1", "z", "frmOther", ptReadOnly);  // same name, another form
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_permissions"), 3);
  Fp->LoadPolicies("frmOrders");
  ASSERT_EQ(Fp->Policies()->Count(), 2);
  EXPECT_EQ(Fp->Policies()->GetItem(0)->Name(), "p1");  // kept its place
  EXPECT_EQ(Fp->Policies()->GetItem(0)->PolicyType(), ptShowHide);
  EXPECT_EQ(Names(*Fp->Policies()->GetItem(0)->Components()), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(Db->Permissions().FieldByName("PermissionName")->AsString(), "p1");
}

TEST_F(PolicyTest, DeletePolicyRemovesTheStoredRowAndTheLoadedItem) {
  Perm().RegisterPolicy("p1", "a", "frmOrders", ptEnableDisable);
  Perm().RegisterPolicy("p2", "b", "frmOrders", ptEnableDisable);
  Perm().RegisterPolicy("p1", "a", "frmOther", ptEnableDisable);
  Fp->LoadPolicies("frmOrders");
  EXPECT_TRUE(Fp->DeletePolicy("frmOrders", "p1"));
  EXPECT_FALSE(Fp->DeletePolicy("frmOrders", "p1"));
  EXPECT_FALSE(Fp->DeletePolicy("frmOrders", "nope"));
  ASSERT_EQ(Fp->Policies()->Count(), 1);
  EXPECT_EQ(Fp->Policies()->GetItem(0)->Name(), "p2");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_permissions WHERE PermissionName = 'p1'"), 1);
  EXPECT_EQ(Text("SELECT FormName FROM zam_permissions WHERE PermissionName = 'p1'"), "frmOther");
}

TEST_F(PolicyTest, LoadAndDeleteNeedAManagerAndLeaveAClosedTableClosed) {
  TzamFormPolicy loose(nullptr);
  try {
    loose.LoadPolicies("frmOrders");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "You must specify a SecurityManager.");
  }
  EXPECT_THROW(loose.DeletePolicy("f", "p"), Exception);

  Perm().RegisterPolicy("p1", "a", "frmOrders", ptEnableDisable);
  Db->Permissions().Close();
  Fp->LoadPolicies("frmOrders");
  EXPECT_EQ(Fp->Policies()->Count(), 1);
  EXPECT_FALSE(Db->Permissions().Active());
}

TEST_F(PolicyTest, ReadingPoliciesLeavesThePermissionsCursorWhereItWas) {
  Perm().RegisterPolicy("p1", "a", "frmOrders", ptEnableDisable);
  Perm().RegisterPolicy("p2", "b", "frmOrders", ptEnableDisable);
  Perm().RegisterPolicy("p3", "c", "frmOther", ptEnableDisable);
  ASSERT_TRUE(Perm().LocateKey("p2"));
  Fp->LoadPolicies("frmOrders");
  EXPECT_EQ(Db->Permissions().FieldByName("PermissionName")->AsString(), "p2");
}

TEST_F(PolicyTest, AManagerThatGoesAwayIsClearedFromTheFormPolicy) {
  auto sm = std::make_unique<TzamSecurityManager>(nullptr);
  Fp->SetSecurityManager(sm.get());
  EXPECT_EQ(Fp->GetSecurityManager(), sm.get());
  sm.reset();
  EXPECT_EQ(Fp->GetSecurityManager(), nullptr);
}

}  // namespace
