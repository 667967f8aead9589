#include "package/password/uIWChangePasswordDlg.h"

#include "core/SecurityManager.h"
#include "package/password/uIWChangePasswordForm.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypeInfo.h"
#include "platform/web/Application.h"

const TClassInfo& TzamIWChangePasswordDlg::StaticClassInfo() {
  using C = TzamIWChangePasswordDlg;
  static const TClassInfo info =
      TClassBuilder<C>("TzamIWChangePasswordDlg", &TComponent::StaticClassInfo())
          .Component<TzamSecurityManager>("SecurityManager", &C::SecurityManager,
                                          &C::SetSecurityManager)
          // No defaults: a caption is stored whenever it is not empty, so an emptied one comes
          // back as its initial value when the host form is read again.
          .String("TitleCaption", &C::TitleCaption, &C::SetTitleCaption)
          .String("CurrentPasswordCaption", &C::CurrentPasswordCaption,
                  &C::SetCurrentPasswordCaption)
          .String("NewPasswordCaption", &C::NewPasswordCaption, &C::SetNewPasswordCaption)
          .String("ConfirmPasswordCaption", &C::ConfirmPasswordCaption,
                  &C::SetConfirmPasswordCaption)
          .String("OKButtonCaption", &C::OKButtonCaption, &C::SetOKButtonCaption)
          .String("CancelButtonCaption", &C::CancelButtonCaption, &C::SetCancelButtonCaption)
          .Component<TIWContainerLayout>("LayoutMgr", &C::LayoutMgr, &C::SetLayoutMgr)
          .Build();
  return info;
}

TzamIWChangePasswordDlg::TzamIWChangePasswordDlg(TComponent* owner)
    : TComponent(owner),
      FTitleCaption("Change Password"),
      FCurrPasswordCaption("Current password:"),
      FNewPasswordCaption("New password:"),
      FConfirmPasswordCaption("Confirm password"),
      FOkButtonCaption("OK"),
      FCancelButtonCaption("Cancel") {}

TzamIWChangePasswordDlg::~TzamIWChangePasswordDlg() = default;

template <class T>
void TzamIWChangePasswordDlg::Watch(T*& field, T* next) {
  if (next == field) return;
  // Watched whoever owns it, so no reference outlives its target.
  if (field) field->RemoveFreeNotification(this);
  field = next;
  if (field) field->FreeNotification(this);
}

void TzamIWChangePasswordDlg::SetSecurityManager(TzamSecurityManager* value) {
  Watch(FSecurityManager, value);
}

void TzamIWChangePasswordDlg::SetLayoutMgr(TIWContainerLayout* value) {
  Watch(FLayoutMgr, value);
}

void TzamIWChangePasswordDlg::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FSecurityManager) FSecurityManager = nullptr;
  if (component == FLayoutMgr) FLayoutMgr = nullptr;
  if (component == FChangePasswordForm) FChangePasswordForm = nullptr;
}

bool TzamIWChangePasswordDlg::Execute() {
  if (!FSecurityManager) throw Exception("You must specify a Security Controller");
  // A form made outside a session would belong to nobody.
  if (!TIWApplication::Current())
    throw Exception("TzamIWChangePasswordDlg.Execute: no web session is being served");
  TIWChangePasswordForm* form = CreateIWForm<TIWChangePasswordForm>();
  Watch(FChangePasswordForm, form);
  form->lbCurrentPassword->SetCaption(FCurrPasswordCaption);
  form->lbNewPassword->SetCaption(FNewPasswordCaption);
  form->lbConfirmPassword->SetCaption(FConfirmPasswordCaption);
  form->edCurrentPassword->SetText("");
  form->edNewPassword->SetText("");
  form->edConfirmPassword->SetText("");
  form->btOK->SetCaption(FOkButtonCaption);
  form->btCancel->SetCaption(FCancelButtonCaption);
  form->SetTitle(FTitleCaption);
  form->SetSecurityManager(FSecurityManager);
  form->SetLayoutMgr(FLayoutMgr);
  form->Show();
  return false;
}
