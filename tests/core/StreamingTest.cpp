// The core's components in form files: the bindings' field names and data-source
// references, and a form policy's policies, survive a write and a read.
#include <gtest/gtest.h>

#include "core/FormPolicy.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/Streaming.h"

namespace {

TClassRegistry Classes() {
  TClassRegistry r;
  r.Register(TzamSecurityManager::StaticClassInfo());
  r.Register(TzamFormPolicy::StaticClassInfo());
  r.Register(TDataSource::StaticClassInfo());
  return r;
}

TEST(CoreStreaming, BindingsAndPoliciesRoundTripThroughAFormFile) {
  TComponent form(nullptr);
  form.SetName("frmMain");
  auto* ds = new TDataSource(&form);
  ds->SetName("dsStaff");
  auto* sm = new TzamSecurityManager(&form);
  sm->SetName("sm");
  sm->UserBindary()->SetDataSource(ds);
  sm->UserBindary()->SetUserNameField("Login");
  sm->UserBindary()->SetAccessCountField("");
  sm->GroupBindary()->GroupMembershipBindary()->SetUserNameField("Member");
  sm->GroupBindary()->GroupMembershipBindary()->SetDataSource(ds);
  auto* fp = new TzamFormPolicy(&form);
  fp->SetName("fp");
  fp->SetSecurityManager(sm);
  TzamPolicyItem* item = fp->Policies()->Add();
  item->SetName("orders, edit");
  item->SetPolicyType(ptReadOnly);
  item->Components()->Add("edName");
  item->Components()->Add("btSave");

  const nlohmann::json j = WriteComponent(form);
  const auto& smProps = j["components"][1]["properties"];
  EXPECT_EQ(smProps["UserBindary"]["UserNameField"], "Login");
  EXPECT_EQ(smProps["UserBindary"]["AccessCountField"], "");
  EXPECT_FALSE(smProps["UserBindary"].contains("FullNameField"));  // still the default
  EXPECT_EQ(smProps["UserBindary"]["DataSource"], "dsStaff");
  EXPECT_FALSE(smProps.contains("Version"));
  EXPECT_EQ(smProps["GroupBindary"]["GroupMembershipBindary"]["UserNameField"], "Member");

  TComponent copy(nullptr);
  ReadComponent(j, copy, Classes());
  auto* sm2 = dynamic_cast<TzamSecurityManager*>(copy.FindComponent("sm"));
  auto* fp2 = dynamic_cast<TzamFormPolicy*>(copy.FindComponent("fp"));
  auto* ds2 = dynamic_cast<TDataSource*>(copy.FindComponent("dsStaff"));
  ASSERT_TRUE(sm2 && fp2 && ds2);
  EXPECT_EQ(sm2->UserBindary()->DataSource(), ds2);
  EXPECT_EQ(sm2->UserBindary()->GetUserNameField(), "Login");
  EXPECT_EQ(sm2->UserBindary()->AccessCountField(), "");
  EXPECT_EQ(sm2->UserBindary()->FullNameField(), "FullName");
  EXPECT_EQ(sm2->GroupBindary()->GroupMembershipBindary()->UserNameField(), "Member");
  EXPECT_EQ(sm2->GroupBindary()->GroupMembershipBindary()->DataSource(), ds2);
  EXPECT_EQ(sm2->GroupBindary()->DataSource(), nullptr);
  EXPECT_EQ(sm2->Version(), "2.4.2.2");
  EXPECT_EQ(fp2->GetSecurityManager(), sm2);
  ASSERT_EQ(fp2->GetPolicies()->Count(), 1);
  EXPECT_EQ(fp2->GetPolicies()->GetItem(0)->Name(), "orders, edit");
  EXPECT_EQ(fp2->GetPolicies()->GetItem(0)->PolicyType(), ptReadOnly);
  EXPECT_EQ(JoinComponentNames(*fp2->GetPolicies()->GetItem(0)->Components()), "edName,btSave");

  // The field properties are what the design-time host lists, by class and by name.
  EXPECT_TRUE(IsPublishedProp(*sm2->UserBindary()->UserPermissions(), "PermissionField"));
  EXPECT_EQ(GetStrProp(*sm2->PermissionBindary(), "ActionField"), "Action");
  EXPECT_TRUE(
      sm2->GroupBindary()->GroupPermissions()->InheritsFrom(TzamAccessBindary::StaticClassInfo()));
  delete ds2;
  EXPECT_EQ(sm2->UserBindary()->DataSource(), nullptr);
}

}  // namespace
