// The demo's sign-in form: the form every new browser session starts with.
//
// Signing in opens the session's own database (TDemoSession, kept by this form, which is the
// bottom of the session's form stack and so outlives every form opened above it), checks the
// password through the core's Login, renews the session id and shows the main form. Refusals
// (wrong name or password, disabled user, too many attempts) show under the entries; the
// password entry always comes back empty.
#pragma once

#include <memory>

#include "apps/demo/DemoSession.h"
#include "platform/web/Web.h"

class TDemoSignInForm : public TIWAppForm {
 public:
  explicit TDemoSignInForm(TComponent* owner);
  ~TDemoSignInForm() override;

  TIWRegion* rgBanner;
  TIWLabel* lbTitle;
  TIWRegion* rgBody;
  TIWLabel* lbIntro;
  TIWLabel* lbUser;
  TIWEdit* edUser;
  TIWLabel* lbPassword;
  TIWEdit* edPassword;
  TIWButton* btSignIn;
  TIWLabel* lbMessage;
  TIWLabel* lbFirstStart;

 private:
  void btSignInClick(TObject* sender);

  std::unique_ptr<TDemoSession> FSession;
};
