// The demo's main form for a signed-in user: who is signed in, sign-out, and the doors to
// the package's three launchers and to the business form.
//
// "Security Settings" (TzamIWSecurityDlg) is shown only to holders of
// kDemoAdministerSecurityPermission and "Form Policies" (the business form's
// TzamIWFormPolicyDlg) only to holders of kDemoDesignPoliciesPermission; the server ignores
// events of hidden buttons, and each launcher requires its permission (RequiredPermission):
// Execute refuses without it, and the form it opened closes at the first event after it was
// revoked. "Change Password"
// (TzamIWChangePasswordDlg) and the business form are for everyone. Permissions are read
// again at every rendering, so a grant made meanwhile shows at the next request.
//
// Lifetime: created on sign-in above the sign-in form, which owns the session it works with.
#pragma once

#include "apps/demo/DemoSession.h"
#include "platform/web/Web.h"

class TzamIWSecurityDlg;
class TzamIWChangePasswordDlg;

class TDemoHomeForm : public TIWAppForm {
 public:
  TDemoHomeForm(TComponent* owner, TDemoSession& session);

  TIWRegion* rgBanner;
  TIWLabel* lbTitle;
  TIWLabel* lbWho;
  TIWButton* btSignOut;
  TIWRegion* rgBody;
  TIWLabel* lbIntro;
  TIWButton* btSecurity;
  TIWLabel* lbSecurity;
  TIWButton* btPassword;
  TIWLabel* lbPasswordNote;
  TIWButton* btPolicies;
  TIWLabel* lbPolicies;
  TIWButton* btBusiness;
  TIWLabel* lbBusiness;
  TIWLabel* lbPermissions;
  TzamIWSecurityDlg* SecurityDlg;
  TzamIWChangePasswordDlg* ChangePasswordDlg;

 private:
  void IWAppFormRender(TObject* sender);
  void btSecurityClick(TObject* sender);
  void btPasswordClick(TObject* sender);
  void btPoliciesClick(TObject* sender);
  void btBusinessClick(TObject* sender);
  void btSignOutClick(TObject* sender);

  TDemoSession& FSession;
};
