#include "package/password/uIWChangePasswordForm.h"

#include "core/SecurityManager.h"
#include "package/foundation/IconRegistration.h"
#include "package/foundation/IconResources.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypeInfo.h"
#include "platform/web/Application.h"
#include "platform/web/MakeControl.h"

namespace {

constexpr int kCaptionWidth = 140;  // px; lines the three entries up under each other

TIWLabel* MakeLabel(TIWAppForm* form, const char* name, TIWControl* parent, const char* caption) {
  TIWLabel* l = MakeControl<TIWLabel>(form, name, parent);
  l->SetCaption(caption);
  return l;
}

// A masked entry that belongs to no data source, so it keeps its text itself.
TIWDBEdit* MakePasswordEntry(TIWAppForm* form, const char* name, TIWControl* parent,
                             TIWLabel* caption) {
  TIWDBEdit* e = MakeControl<TIWDBEdit>(form, name, parent);
  e->SetPasswordPrompt(true);
  caption->SetFocusControl(e);
  return e;
}

// One line of the body: the caption, then its entry.
TIWRegion* MakeRow(TIWAppForm* form, const char* name, TIWControl* body) {
  TIWRegion* row = MakeControl<TIWRegion>(form, name, body);
  row->SetLayout(rlHorizontal);
  return row;
}

}  // namespace

const TClassInfo& TIWChangePasswordForm::StaticClassInfo() {
  using C = TIWChangePasswordForm;
  static const TClassInfo info =
      TClassBuilder<C>("TIWChangePasswordForm", &TIWAppForm::StaticClassInfo())
          .Method("IWAppFormCreate", &C::IWAppFormCreate)
          .Method("btOKClick", &C::btOKClick)
          .Method("btCancelClick", &C::btCancelClick)
          .NoFactory()
          .Build();
  return info;
}

TIWChangePasswordForm::TIWChangePasswordForm(TComponent* owner) : TIWAppForm(owner) {
  SetTitle("Change Password");
  IWRegion2 = MakeControl<TIWRegion>(this, "IWRegion2", nullptr);
  IWRegion2->SetAlign(alTop);
  IWRegion2->SetLayout(rlHorizontal);
  IWRegion2->SetColor(kChangePasswordBannerColor);
  IWRegion2->SetBorder(true);
  IWImageFile1 = MakeControl<TIWImageFile>(this, "IWImageFile1", IWRegion2);
  IWImageFile1->ImageFile().SetURL(std::string(kPermissionIcon.Url));
  IWImageFile1->SetWidth(16);
  IWImageFile1->SetHeight(16);
  lbFormPolicy = MakeLabel(this, "lbFormPolicy", IWRegion2, "Change Password");
  lbFormPolicy->Font().SetFontName("Tahoma");
  lbFormPolicy->Font().SetSize(10);
  lbFormPolicy->Font().SetBold(true);
  lbFormPolicy->SetHeadingLevel(1);

  IWRegion1 = MakeControl<TIWRegion>(this, "IWRegion1", nullptr);
  IWRegion1->SetAlign(alClient);
  IWRegion1->SetBorder(true);

  TIWRegion* row = MakeRow(this, "rgCurrentPassword", IWRegion1);
  lbCurrentPassword = MakeLabel(this, "lbCurrentPassword", row, "Current Password");
  edCurrentPassword = MakePasswordEntry(this, "edCurrentPassword", row, lbCurrentPassword);
  row = MakeRow(this, "rgNewPassword", IWRegion1);
  lbNewPassword = MakeLabel(this, "lbNewPassword", row, "New Password");
  edNewPassword = MakePasswordEntry(this, "edNewPassword", row, lbNewPassword);
  lbNewPasswordError = MakeLabel(this, "lbNewPasswordError", row, "");
  lbNewPasswordError->Font().SetColor(kChangePasswordMessageColor);
  lbNewPasswordError->SetLive(true);
  lbNewPasswordError->SetVisible(false);
  edNewPassword->SetErrorNote(lbNewPasswordError);
  row = MakeRow(this, "rgConfirmPassword", IWRegion1);
  lbConfirmPassword = MakeLabel(this, "lbConfirmPassword", row, "Confirm Password");
  edConfirmPassword = MakePasswordEntry(this, "edConfirmPassword", row, lbConfirmPassword);
  // What the browser may fill in: the stored password in the first entry only.
  edCurrentPassword->SetAutoComplete("current-password");
  for (TIWLabel* caption : {lbCurrentPassword, lbNewPassword, lbConfirmPassword})
    caption->SetWidth(kCaptionWidth);
  // Enter in the last entry is the same as OK (the earlier ones would submit half a form).
  edConfirmPassword->SetOnSubmit([this](TObject* s) { btOKClick(s); });

  lbMessage = MakeLabel(this, "lbMessage", IWRegion1, "");
  lbMessage->Font().SetColor(kChangePasswordMessageColor);
  lbMessage->SetLive(true);
  lbMessage->SetVisible(false);

  TIWRegion* buttons = MakeRow(this, "rgButtons", IWRegion1);
  btOK = MakeControl<TIWButton>(this, "btOK", buttons);
  btOK->SetCaption("OK");
  btOK->SetPrimary(true);
  btOK->SetOnClick([this](TObject* s) { btOKClick(s); });
  btCancel = MakeControl<TIWButton>(this, "btCancel", buttons);
  btCancel->SetCaption("Cancel");
  btCancel->SetCancel(true);  // Escape
  btCancel->SetOnClick([this](TObject* s) { btCancelClick(s); });

  SetOnCreate([this](TObject* s) { IWAppFormCreate(s); });
}

TIWChangePasswordForm::~TIWChangePasswordForm() = default;

void TIWChangePasswordForm::SetSecurityManager(TzamSecurityManager* manager) {
  if (manager == FSecurityManager) return;
  if (FSecurityManager) FSecurityManager->RemoveFreeNotification(this);
  FSecurityManager = manager;
  if (FSecurityManager) FSecurityManager->FreeNotification(this);
}

void TIWChangePasswordForm::Notification(TComponent* component, TOperation operation) {
  TIWAppForm::Notification(component, operation);
  if (operation == opRemove && component == FSecurityManager) FSecurityManager = nullptr;
}

void TIWChangePasswordForm::IWAppFormCreate(TObject*) {
  RegisterChangePasswordFormIcons();
}

void TIWChangePasswordForm::btOKClick(TObject*) {
  const std::string current = edCurrentPassword->Text();
  const std::string newPassword = edNewPassword->Text();
  const std::string confirmation = edConfirmPassword->Text();
  // Emptied before anything can raise, so that no outcome keeps a typed password.
  ClearEntries();
  // A message belongs to the attempt that caused it: left standing, it would contradict
  // whatever this attempt answers (the throttle's banner included).
  lbMessage->SetCaption("");
  lbMessage->SetVisible(false);
  ShowNewPasswordProblem("");
  if (!FSecurityManager) throw Exception("You must specify a Security Controller");

  // All checks run, so one refusal names every entry that needs typing again. The two
  // comparisons are exact: the hash check compares bytes, and so does the confirmation. The
  // rules judge the new password only once it is confirmed: a typing slip in one of the
  // two would otherwise be judged as if meant.
  const bool currentMatches = FSecurityManager->VerifyCurrentPassword(current);
  const bool confirmationMatches = confirmation == newPassword;
  const std::string problem =
      confirmationMatches
          ? FSecurityManager->PasswordProblem(newPassword, FSecurityManager->CurrentUser())
          : std::string();
  if (!currentMatches || !confirmationMatches || !problem.empty()) {
    std::string message;
    if (!currentMatches) message = kCurrentPasswordWrong;
    if (!confirmationMatches)
      message += (message.empty() ? "" : " ") + std::string(kConfirmationDiffers);
    if (!message.empty()) {
      lbMessage->SetCaption(message);
      lbMessage->SetVisible(true);
    }
    // The message is about the entries that did not match.
    edCurrentPassword->SetErrorNote(currentMatches ? nullptr : lbMessage);
    edConfirmPassword->SetErrorNote(confirmationMatches ? nullptr : lbMessage);
    ShowNewPasswordProblem(problem);
    return;
  }
  try {
    FSecurityManager->ModifyPassword(newPassword);
  } catch (const EzamPasswordRefused& e) {
    // ModifyPassword judges again, by the same rules; whatever it refuses is told the same way.
    ShowNewPasswordProblem(e.Message());
    return;
  }
  ReleaseActiveForm();
}

void TIWChangePasswordForm::ShowNewPasswordProblem(const std::string& problem) {
  lbNewPasswordError->SetCaption(problem);
  lbNewPasswordError->SetVisible(!problem.empty());
}

void TIWChangePasswordForm::btCancelClick(TObject*) {
  ClearEntries();
  ReleaseActiveForm();
}

void TIWChangePasswordForm::ClearEntries() {
  for (TIWDBEdit* e : {edCurrentPassword, edNewPassword, edConfirmPassword}) e->SetText("");
}

void TIWChangePasswordForm::ReleaseActiveForm() {
  // The active form is this one while its buttons can be clicked; releasing "the active
  // form" rather than `this` keeps to what the session shows.
  if (TIWApplication* app = GetWebApplication())
    if (TIWAppForm* active = app->GetActiveForm()) active->Release();
}
