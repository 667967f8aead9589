// The demo's order form follows its user's rights live over a shared store, without a
// browser: what another administrator's session grants, revokes or changes in a membership
// wakes the order form's session, whose push answer carries the controls that changed and
// nothing else; a write that changes nothing for the form's user tells the page nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "apps/demo/BusinessForm.h"
#include "core/FormPolicy.h"
#include "core/SecurityDatabase.h"
#include "core/SecurityManager.h"
#include "package/policy/uIWFormPolicyDlg.h"
#include "platform/web/MakeControl.h"
#include "platform/web/StdCtrls.h"
#include "platform/web/TestSession.h"

namespace {

constexpr const char* kSave = "Save orders";
constexpr const char* kDelete = "Delete orders";

class OrderFormLive : public ::testing::Test {
 protected:
  OrderFormLive() {
    char name[] = "/tmp/zam-orderlive-XXXXXX";
    Dir = mkdtemp(name);
    Store = OpenSecurityStore(nullptr, Dir + "/t.db", {});
    Admin = Store->NewDatabase();
    for (const char* u : {"carl", "dora"}) Admin->AddUser(u, "");
    Admin->AddGroup("clerks");
    for (const char* p : {kSave, kDelete}) Admin->AddPermission(p);
    TzamSecurityManager& sm = Admin->Manager();
    sm.PermissionBindary()->RegisterPolicy(kSave, "btSave", "frmOrder", ptEnableDisable);
    sm.PermissionBindary()->RegisterPolicy(kDelete, "btDelete", "frmOrder", ptEnableDisable);
    EXPECT_TRUE(UserGrants().AddAccess("carl", kSave));
    EXPECT_TRUE(sm.GroupBindary()->GroupPermissions()->AddAccess("clerks", kDelete));
    EXPECT_TRUE(sm.GroupBindary()->GroupMembershipBindary()->AddMember("carl", "clerks"));
    Carl = Store->NewDatabase();
    Carl->Manager().SetCurrentUser("carl");
    Session.App().SetWaker([this] { ++Wakes; });
    Form = CreateIWForm<TDemoBusinessForm>(Carl->Manager());
    Form->Show();
    Session.Load();
  }
  ~OrderFormLive() override {
    Owned.reset();
    Carl.reset();
    Admin.reset();
    Store.reset();
    std::filesystem::remove_all(Dir);
  }
  // The administrator's request, in a session of their own.
  void Elsewhere(const std::function<void()>& write) {
    TIWApplication other;
    TIWApplication::TScope scope(other);
    write();
  }
  // The push turn the wake-up asked for, and the answer the page then fetches.
  std::string Push() {
    EXPECT_TRUE(Session.App().HandlePush());
    TIWEvent fetch;
    fetch.FormId = Session.PageFormId();
    fetch.Kind = TIWApplication::PushKind;
    return Session.Post(fetch).Body;
  }
  TzamUserAccessBindary& UserGrants() { return *Admin->Manager().UserBindary()->UserPermissions(); }
  TzamGroupMembershipBindary& Membership() {
    return *Admin->Manager().GroupBindary()->GroupMembershipBindary();
  }

  std::string Dir;
  std::unique_ptr<TzamSecurityStore> Store;
  std::unique_ptr<TzamSecurityDatabase> Admin, Carl;
  int Wakes = 0;
  // Made after the store and gone before it: its form listens to the store.
  std::unique_ptr<TIWTestSession> Owned = std::make_unique<TIWTestSession>();
  TIWTestSession& Session = *Owned;
  TDemoBusinessForm* Form = nullptr;
};

TEST_F(OrderFormLive, TheLauncherSettingIsOffUnlessTheFormFileTurnsItOn) {
  TzamIWFormPolicyDlg dlg(nullptr);
  EXPECT_FALSE(dlg.LiveUpdates());
  EXPECT_TRUE(Form->PolicyDlg->LiveUpdates());
}

// Any form with a form policy and its launcher: off, the launcher leaves the form as it was
// (no push handler, no wake-up); on, the form policy's own ApplyPolicies is what a push runs.
TEST_F(OrderFormLive, TheLauncherSettingDecidesWhetherAnyFormFollowsRights) {
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "on" : "off");
    auto* form = CreateIWForm<TIWAppForm>();
    form->SetName("frmOrder");
    auto* button = MakeControl<TIWButton>(form, "btSave");
    auto* policy = new TzamFormPolicy(form);
    policy->SetSecurityManager(&Carl->Manager());
    auto* dlg = new TzamIWFormPolicyDlg(form);
    dlg->SetFormPolicy(policy);
    dlg->SetLiveUpdates(live);
    dlg->StartLiveUpdates();
    EXPECT_EQ(static_cast<bool>(form->OnPush()), live);
    const int wakes = Wakes;
    Elsewhere([&] { ASSERT_TRUE(UserGrants().RemoveAccess("carl", kSave)); });
    // The order form wakes the session too; the form made here adds its own wake-up.
    EXPECT_EQ(Wakes - wakes, live ? 2 : 1);
    if (live) {
      form->OnPush()(form);
      EXPECT_FALSE(button->Enabled());
    }
    Elsewhere([&] { ASSERT_TRUE(UserGrants().AddAccess("carl", kSave)); });
    delete form;
  }
}

TEST_F(OrderFormLive, ARevokedGrantDisablesTheButtonAndTheAnswerCarriesOnlyIt) {
  ASSERT_TRUE(Form->btSave->Enabled());
  ASSERT_TRUE(Form->btDelete->Enabled());
  Elsewhere([&] { ASSERT_TRUE(UserGrants().RemoveAccess("carl", kSave)); });
  EXPECT_EQ(Wakes, 1);
  const std::string answer = Push();
  EXPECT_FALSE(Form->btSave->Enabled());
  EXPECT_TRUE(Form->btDelete->Enabled());
  EXPECT_NE(answer.find("id=\"" + Form->btSave->HTMLName() + "\""), std::string::npos) << answer;
  for (const TIWControl* other : {static_cast<const TIWControl*>(Form->btDelete),
                                  static_cast<const TIWControl*>(Form->edCustomer),
                                  static_cast<const TIWControl*>(Form->rgBody)})
    EXPECT_EQ(answer.find("id=\"" + other->HTMLName() + "\""), std::string::npos)
        << other->Name() << ": " << answer;
  EXPECT_NE(answer.find("disabled"), std::string::npos) << answer;
}

// Each change of the rights the order form depends on, made by the administrator, and what
// the form's buttons then are.
TEST_F(OrderFormLive, EachChangeOfItsUsersRightsShowsAtTheNextPush) {
  struct Case {
    const char* What;
    std::function<void()> Change;
    bool Save, Delete;
  } cases[] = {
      {"the user's grant revoked", [&] { UserGrants().RemoveAccess("carl", kSave); }, false, true},
      {"the user out of the group", [&] { Membership().RemoveMember("carl", "clerks"); }, false,
       false},
      {"the grant back", [&] { UserGrants().AddAccess("carl", kSave); }, true, false},
      {"the user back in the group", [&] { Membership().AddMember("carl", "clerks"); }, true, true},
      {"the group's grant revoked",
       [&] {
         Admin->Manager().GroupBindary()->GroupPermissions()->RemoveAccess("clerks", kDelete);
       },
       true, false},
      {"the policy deleted",
       [&] { Admin->Manager().PermissionBindary()->DeletePolicy("frmOrder", kDelete); }, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const int wakes = Wakes;
    Elsewhere(c.Change);
    EXPECT_GT(Wakes, wakes);
    Push();
    EXPECT_EQ(Form->btSave->Enabled(), c.Save);
    EXPECT_EQ(Form->btDelete->Enabled(), c.Delete);
  }
}

TEST_F(OrderFormLive, AnotherUsersGrantTellsThePageNothing) {
  Elsewhere([&] { ASSERT_TRUE(UserGrants().AddAccess("dora", kSave)); });
  EXPECT_EQ(Wakes, 1);
  EXPECT_FALSE(Session.App().HandlePush());
  EXPECT_TRUE(Form->btSave->Enabled());
}

}  // namespace
