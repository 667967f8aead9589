// The core's two design-time dialogs on their own: what their commands do and refuse.
#include <gtest/gtest.h>

#include "SecurityFixture.h"
#include "core/dialogs/frmFormPolicy.h"
#include "core/dialogs/frmPermissionsDlg.h"
#include "platform/forms/TreeView.h"

namespace {

std::vector<std::string> Listing(const TTreeView& tree) {
  std::vector<std::string> r;
  for (int i = 0; i < tree.Items().Count(); ++i) {
    const TTreeNode* n = tree.Items().Item(i);
    r.push_back(std::string(size_t(n->Level()), '-') + n->Text() + "(" + IntToStr(n->ImageIndex()) +
                ")");
  }
  return r;
}

TEST(FormPolicyDialog, PoliciesAreAddedTypedFilledAndDeleted) {
  TfrmFormPolicy dlg(nullptr);
  TTreeNode* cls = dlg.tvComponents->Items().AddChild(nullptr, "TEdit");
  TTreeNode* edit1 = dlg.tvComponents->Items().AddChild(cls, "Edit1");

  dlg.btAddPolicy->Click();
  EXPECT_EQ(dlg.lbWarning->Caption(), "Enter a name for the policy.");
  dlg.edPolicyName->SetText("P1");
  dlg.btAddPolicy->Click();  // no type chosen: enable/disable
  dlg.edPolicyName->SetText("p1");
  dlg.btAddPolicy->Click();
  EXPECT_EQ(dlg.lbWarning->Caption(), "A policy named p1 already exists.");
  dlg.edPolicyName->SetText("P2");
  dlg.btAddPolicy->Click();
  EXPECT_EQ(dlg.lbWarning->Caption(), "");
  EXPECT_EQ(dlg.cbPolicyType->ItemIndex(), 0);  // the new policy's type, shown
  dlg.cbPolicyType->SetItemIndex(1);
  EXPECT_EQ(Listing(*dlg.tvPolicies), (std::vector<std::string>{"P1(0)", "P2(1)"}));

  dlg.tvComponents->SetSelected(cls);
  dlg.btAddComp->Click();
  EXPECT_EQ(dlg.lbWarning->Caption(), "Select a component (not a class).");
  dlg.tvComponents->SetSelected(edit1);
  dlg.btAddComp->Click();  // into P2, the policy just added and selected
  dlg.btAddComp->Click();
  EXPECT_EQ(dlg.lbWarning->Caption(), "Edit1 is already in P2.");
  EXPECT_EQ(Listing(*dlg.tvPolicies), (std::vector<std::string>{"P1(0)", "P2(1)", "-Edit1(4)"}));
  EXPECT_EQ(Listing(*dlg.tvComponents),
            (std::vector<std::string>{"TEdit(-1)", "-Edit1(-1)"}));  // copied

  // With a component node of a policy selected, its policy is the one retyped and filled.
  dlg.tvPolicies->SetSelected(dlg.tvPolicies->Items().Item(2));
  EXPECT_EQ(dlg.cbPolicyType->ItemIndex(), 1);
  dlg.cbPolicyType->SetItemIndex(3);
  EXPECT_EQ(dlg.tvPolicies->Items().Item(1)->ImageIndex(), 3);
  EXPECT_EQ(dlg.tvPolicies->Items().Item(1)->SelectedIndex(), 3);
  dlg.btDelPolicy->Click();
  EXPECT_EQ(dlg.lbWarning->Caption(), "Select a policy to delete.");
  dlg.btDelComp->Click();
  EXPECT_EQ(Listing(*dlg.tvPolicies), (std::vector<std::string>{"P1(0)", "P2(3)"}));
  dlg.btDelComp->Click();
  EXPECT_EQ(dlg.lbWarning->Caption(), "Select a component of a policy.");

  dlg.tvPolicies->SetSelected(dlg.tvPolicies->Items().Item(0));
  EXPECT_EQ(dlg.cbPolicyType->ItemIndex(), 0);  // shown, not applied
  EXPECT_EQ(dlg.tvPolicies->Items().Item(1)->ImageIndex(), 3);
  dlg.btDelPolicy->Click();
  EXPECT_EQ(Listing(*dlg.tvPolicies), (std::vector<std::string>{"P2(3)"}));
  EXPECT_EQ(dlg.tvPolicies->Selected(), nullptr);
  dlg.btAddComp->Click();
  EXPECT_EQ(dlg.lbWarning->Caption(), "Select a policy first.");
}

using PermissionsDialog = SecurityFixture;

TEST_F(PermissionsDialog, ItListsTheTablesAndSaysWhenACommandLacksItsOperands) {
  for (TSqliteTable* t : tables) t->Open();
  TfrmPermissionsDlg dlg(nullptr);
  EXPECT_THROW(dlg.Refresh(), Exception);  // no manager yet
  dlg.SetSecurityManager(manager);
  dlg.Refresh();
  EXPECT_EQ(Listing(*dlg.tvUsers),
            (std::vector<std::string>{"alice(0)", "-ViewReports(1)", "bob(0)"}));
  EXPECT_EQ(Listing(*dlg.tvGroups), (std::vector<std::string>{"admins(2)", "-EditUsers(1)"}));
  EXPECT_EQ(Listing(*dlg.tvMembership), (std::vector<std::string>{"admins(2)", "-alice(0)"}));
  EXPECT_EQ(Listing(*dlg.tvPermissions),
            (std::vector<std::string>{"EditUsers(1)", "ViewReports(1)"}));

  const std::pair<TButton*, const char*> cases[] = {
      {dlg.btGrantUser, "Select a user and a permission."},
      {dlg.btRevokeUser, "Select a permission under a user."},
      {dlg.btGrantGroup, "Select a group and a permission."},
      {dlg.btRevokeGroup, "Select a permission under a group."},
      {dlg.btAddMember, "Select a user and a group."},
      {dlg.btRemoveMember, "Select a member under a group."},
  };
  for (auto [button, message] : cases) {
    button->Click();
    EXPECT_EQ(dlg.lbStatus->Caption(), message);
  }

  // A grant that exists already changes nothing; the selection survives the refresh.
  dlg.tvUsers->SetSelected(dlg.tvUsers->Items().Item(1));
  dlg.tvPermissions->SetSelected(dlg.tvPermissions->Items().Item(1));
  dlg.btGrantUser->Click();
  EXPECT_EQ(dlg.lbStatus->Caption(),
            "Nothing changed: alice already holds ViewReports, or one of them is unknown.");
  ASSERT_NE(dlg.tvUsers->Selected(), nullptr);
  EXPECT_EQ(dlg.tvUsers->Selected()->Text(), "ViewReports");
  EXPECT_EQ(db->Query("SELECT COUNT(*) FROM UserPermissions")[0][0].AsInteger(), 1);
}

}  // namespace
