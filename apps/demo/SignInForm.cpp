#include "apps/demo/SignInForm.h"

#include "apps/demo/DemoForms.h"
#include "apps/demo/HomeForm.h"

TDemoSignInForm::TDemoSignInForm(TComponent* owner) : TIWAppForm(owner) {
  SetName("frmSignIn");
  SetTitle(std::string("Sign in - ") + kDemoTitle);
  // The header above every form names the product and who is signed in.
  if (TIWApplication* app = GetWebApplication()) app->SetProductName(kDemoTitle);
  rgBanner = DemoBanner(this, lbTitle, "Sign in");

  rgBody = MakeControl<TIWRegion>(this, "rgBody", nullptr);
  rgBody->SetAlign(alClient);
  lbIntro = DemoText(this, "lbIntro", rgBody, "Sign in to manage users, groups and form policies.");
  lbUser = DemoText(this, "lbUser", rgBody, "User name");
  edUser = MakeControl<TIWEdit>(this, "edUser", rgBody);
  edUser->SetMaxLength(200);
  edUser->SetAutoComplete("username");
  lbUser->SetFocusControl(edUser);
  lbPassword = DemoText(this, "lbPassword", rgBody, "Password");
  edPassword = MakeControl<TIWEdit>(this, "edPassword", rgBody);
  edPassword->SetPasswordPrompt(true);
  edPassword->SetMaxLength(1000);
  edPassword->SetAutoComplete("current-password");
  lbPassword->SetFocusControl(edPassword);
  btSignIn = MakeControl<TIWButton>(this, "btSignIn", rgBody);
  btSignIn->SetCaption("Sign in");
  btSignIn->SetPrimary(true);
  btSignIn->SetOnClick([this](TObject* s) { btSignInClick(s); });
  edPassword->SetOnSubmit([this](TObject* s) { btSignInClick(s); });
  edUser->SetOnSubmit([this](TObject* s) { btSignInClick(s); });
  lbMessage = DemoText(this, "lbMessage", rgBody, "");
  lbMessage->Font().SetColor(kDemoRefusalColor);
  lbMessage->SetLive(true);
  lbFirstStart = DemoText(this, "lbFirstStart", rgBody,
                          "On its first start the demo printed the administrator's password "
                          "(user \"admin\") on its console.");
  lbFirstStart->Font().SetColor(kDemoNoteColor);
}

TDemoSignInForm::~TDemoSignInForm() = default;

void TDemoSignInForm::btSignInClick(TObject*) {
  const std::string user = edUser->Text();
  const std::string password = edPassword->Text();
  edPassword->SetText("");
  lbMessage->SetCaption("");
  // A refusal is about the entry to type again: the name when it is missing, else the
  // password.
  edUser->SetErrorNote(user.empty() ? lbMessage : nullptr);
  edPassword->SetErrorNote(user.empty() ? nullptr : lbMessage);
  if (user.empty()) {
    lbMessage->SetCaption("Enter your user name.");
    return;
  }
  // The session's datasets are kept only once someone has signed in: a refused attempt
  // leaves nothing behind, however many an anonymous browser makes.
  auto session = std::make_unique<TDemoSession>(DemoStore());
  TIWApplication* app = GetWebApplication();
  const TzamLoginResult result = session->SignIn(*app, user, password);
  if (!result) {
    lbMessage->SetCaption(result.Message);
    return;
  }
  FSession = std::move(session);
  edUser->SetText("");
  CreateIWForm<TDemoHomeForm>(*FSession)->Show();
}
