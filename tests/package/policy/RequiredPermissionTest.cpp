// The policy launcher's RequiredPermission: Execute refuses without it, and the designer
// closes at the first request after it was revoked, saving nothing.
#include <gtest/gtest.h>

#include "tests/package/policy/PolicyHarness.h"

using namespace policytest;

namespace {

constexpr const char* kDesign = "Design form policies";

class PolicyRights : public TPolicyFixture {
 protected:
  void SetUp() override {
    TPolicyFixture::SetUp();
    Db->AddPermission(kDesign);
    Db->AddUser("dora", "");
    Db->AddUser("eve", "");
    ASSERT_TRUE(Sm().UserBindary()->UserPermissions()->AddAccess("dora", kDesign));
    Sm().SetCurrentUser("dora");
    Host->Add<TIWButton>("btSave");
    Host->Dlg->SetRequiredPermission(kDesign);
  }
};

TEST_F(PolicyRights, ExecuteRefusesWithoutIt) {
  Sm().SetCurrentUser("eve");
  const int forms = Session->App().FormCount();
  try {
    Host->Dlg->Execute();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "You do not have the permission \"Design form policies\".");
  }
  EXPECT_EQ(Session->App().FormCount(), forms);
}

TEST_F(PolicyRights, RevokedPermissionClosesTheDesignerBeforeItsOkSaves) {
  const std::vector<TRow> before = Rows();
  Open();
  AddPolicy("CanSave");
  ClickPolicy(0);
  ChooseType(0);
  ASSERT_TRUE(Sm().UserBindary()->UserPermissions()->RemoveAccess("dora", kDesign));
  Session->Click("btOK");
  EXPECT_EQ(Session->ActiveForm(), Host);
  EXPECT_EQ(Session->App().FormCount(), 1);
  EXPECT_TRUE(Contains(Session->Page(),
                       ">You no longer have the permission &quot;Design form policies&quot;; the "
                       "form was closed.</div>"));
  EXPECT_EQ(Rows(), before);
}

}  // namespace
