#include "apps/demo/HomeForm.h"

#include "apps/demo/BusinessForm.h"
#include "apps/demo/DemoForms.h"
#include "apps/demo/DemoStory.h"
#include "package/password/uIWChangePasswordDlg.h"
#include "package/policy/uIWFormPolicyDlg.h"
#include "package/security/uIWSecDlg.h"
#include "platform/web/Application.h"

namespace {

// One launcher row: the button and a line saying what it opens.
TIWButton* Door(TIWAppForm* form, const char* name, TIWControl* parent, const char* caption,
                const char* noteName, const char* note, TIWLabel*& noteLabel) {
  TIWRegion* row = MakeControl<TIWRegion>(form, (std::string("rg") + (name + 2)).c_str(), parent);
  row->SetLayout(rlHorizontal);
  TIWButton* b = MakeControl<TIWButton>(form, name, row);
  b->SetCaption(caption);
  b->SetWidth(180);
  noteLabel = DemoText(form, noteName, row, note);
  return b;
}

}  // namespace

TDemoHomeForm::TDemoHomeForm(TComponent* owner, TDemoSession& session)
    : TIWAppForm(owner), FSession(session) {
  SetName("frmHome");
  SetTitle(kDemoTitle);
  rgBanner = DemoBanner(this, lbTitle, "Home");
  lbWho = DemoText(this, "lbWho", rgBanner, "");
  btSignOut = MakeControl<TIWButton>(this, "btSignOut", rgBanner);
  btSignOut->SetCaption("Sign out");
  btSignOut->SetOnClick([this](TObject* s) { btSignOutClick(s); });

  rgBody = MakeControl<TIWRegion>(this, "rgBody", nullptr);
  rgBody->SetAlign(alClient);
  lbIntro = DemoText(this, "lbIntro", rgBody,
                     "What you may open depends on the permissions you hold, through your own "
                     "grants and those of your groups.");
  btSecurity = Door(this, "btSecurity", rgBody, "Security Settings", "lbSecurity",
                    "Users, groups, their permissions and memberships.", lbSecurity);
  btSecurity->SetOnClick([this](TObject* s) { btSecurityClick(s); });
  btPassword = Door(this, "btPassword", rgBody, "Change Password", "lbPasswordNote",
                    "Your own password; your other sessions end when it changes.", lbPasswordNote);
  btPassword->SetOnClick([this](TObject* s) { btPasswordClick(s); });
  btPolicies =
      Door(this, "btPolicies", rgBody, "Form Policies", "lbPolicies",
           "Which permission enables, shows or unlocks which part of the order form.", lbPolicies);
  btPolicies->SetOnClick([this](TObject* s) { btPoliciesClick(s); });
  btBusiness = Door(this, "btBusiness", rgBody, "Business Form: Orders", "lbBusiness",
                    "The order form, as its policies let you use it.", lbBusiness);
  btBusiness->SetOnClick([this](TObject* s) { btBusinessClick(s); });
  lbPermissions = DemoText(this, "lbPermissions", rgBody, "");
  lbPermissions->Font().SetColor(kDemoNoteColor);

  TzamSecurityManager* sm = &FSession.Manager();
  SecurityDlg = MakeComponent<TzamIWSecurityDlg>(this, "zamIWSecurityDlg1");  // owned by the form
  SecurityDlg->SetSecurityManager(sm);
  SecurityDlg->SetRequiredPermission(kDemoAdministerSecurityPermission);
  // Nobody can lock the demo out of its own administration.
  SecurityDlg->SetGuardedPermission(kDemoAdministerSecurityPermission);
  SecurityDlg->SetShowFindBoxes(true);
  SecurityDlg->SetShowEffectivePermissions(true);
  SecurityDlg->SetShowCommandFeedback(true);
  SecurityDlg->SetNamedConfirmations(true);
  SecurityDlg->SetShowHistory(true);
  SecurityDlg->SetLiveUpdates(true);
  SecurityDlg->SetShowAccountStatus(true);
  // The administrator's own session is left out of both.
  SecurityDlg->SetOnCountSessions([](TObject*, const std::string& user, int& count) {
    count = TDemoSession::CountSignedIn(user, TIWApplication::Current());
  });
  SecurityDlg->SetOnSignOutEverywhere([](TObject*, const std::string& user, int& count) {
    count = TDemoSession::SignOutEverywhere(user, TIWApplication::Current());
  });
  ChangePasswordDlg =
      MakeComponent<TzamIWChangePasswordDlg>(this, "zamIWChangePasswordDlg1");  // owned by the form
  ChangePasswordDlg->SetSecurityManager(sm);

  SetOnRender([this](TObject* s) { IWAppFormRender(s); });
}

void TDemoHomeForm::IWAppFormRender(TObject*) {
  TzamSecurityManager& sm = FSession.Manager();
  const std::string display = FSession.DisplayName();
  lbWho->SetCaption("Signed in as " + sm.CurrentUser() +
                    (display != sm.CurrentUser() ? " (" + display + ")" : std::string()));
  const bool admin = sm.HasPermission(kDemoAdministerSecurityPermission);
  btSecurity->Parent()->SetVisible(admin);
  btPolicies->Parent()->SetVisible(sm.HasPermission(kDemoDesignPoliciesPermission));
  std::string held;
  for (const std::string& p : sm.EffectivePermissions(sm.CurrentUser()))
    held += (held.empty() ? "" : ", ") + p;
  lbPermissions->SetCaption("Your permissions: " + (held.empty() ? std::string("none") : held));
}

void TDemoHomeForm::btSecurityClick(TObject*) {
  // Refused, with the reason in the banner, when the permission went since the page was drawn.
  SecurityDlg->Execute();
}

void TDemoHomeForm::btPasswordClick(TObject*) {
  ChangePasswordDlg->Execute();
}

void TDemoHomeForm::btPoliciesClick(TObject*) {
  // The designer edits the business form's policies and closes onto that form.
  auto* form = CreateIWForm<TDemoBusinessForm>(FSession.Manager());
  form->Show();
  try {
    form->PolicyDlg->Execute();  // requires kDemoDesignPoliciesPermission
  } catch (...) {
    // Refused before the designer opened: the reason shows here, not on the order form.
    if (GetWebApplication()->ActiveForm() == form) form->Release();
    throw;
  }
}

void TDemoHomeForm::btBusinessClick(TObject*) {
  CreateIWForm<TDemoBusinessForm>(FSession.Manager())->Show();
}

void TDemoHomeForm::btSignOutClick(TObject*) {
  FSession.Manager().Logout();
  // The session ends with this request; the browser's next page starts a new one.
  GetWebApplication()->Terminate();
}
