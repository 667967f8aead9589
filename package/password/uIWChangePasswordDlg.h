// TzamIWChangePasswordDlg: the non-visual component through which a web application lets the
// signed-in user change their own password.
//
// Place it on a form (or create it in code), point SecurityManager at the core's manager
// (with a signed-in user) and call Execute. Execute opens a fresh TIWChangePasswordForm on
// top of the session's forms, with this component's captions, and returns at once; the form
// then works alone with the manager.
//
// Lifetime: the component remembers only the latest form it opened (ChangePasswordForm),
// and forgets it when the session frees it; it forgets SecurityManager and LayoutMgr when
// either is destroyed. The forms it opened are the session's and outlive it if need be.
//
// Thread safety: none; it belongs to the session whose request thread calls Execute.
#pragma once

#include <string>

#include "platform/rtl/Classes.h"
#include "platform/web/AppForm.h"

class TzamSecurityManager;
class TIWChangePasswordForm;

class TzamIWChangePasswordDlg : public TComponent {
 public:
  // SecurityManager and LayoutMgr nil, the six captions at their initial texts.
  explicit TzamIWChangePasswordDlg(TComponent* owner);
  ~TzamIWChangePasswordDlg() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Opens the password form for the current web session and shows it; returns False, also
  // when the form opened. Raises Exception "You must specify a Security Controller" without
  // a SecurityManager (nothing is created), and Exception outside a web session.
  // REQUIRES: called while serving a request of a web session (TIWApplication::Current()).
  virtual bool Execute();

  TzamSecurityManager* SecurityManager() const { return FSecurityManager; }
  void SetSecurityManager(TzamSecurityManager* value);
  // The opened form's page title.
  const std::string& TitleCaption() const { return FTitleCaption; }
  void SetTitleCaption(const std::string& v) { FTitleCaption = v; }
  const std::string& CurrentPasswordCaption() const { return FCurrPasswordCaption; }
  void SetCurrentPasswordCaption(const std::string& v) { FCurrPasswordCaption = v; }
  const std::string& NewPasswordCaption() const { return FNewPasswordCaption; }
  void SetNewPasswordCaption(const std::string& v) { FNewPasswordCaption = v; }
  const std::string& ConfirmPasswordCaption() const { return FConfirmPasswordCaption; }
  void SetConfirmPasswordCaption(const std::string& v) { FConfirmPasswordCaption = v; }
  const std::string& OKButtonCaption() const { return FOkButtonCaption; }
  void SetOKButtonCaption(const std::string& v) { FOkButtonCaption = v; }
  const std::string& CancelButtonCaption() const { return FCancelButtonCaption; }
  void SetCancelButtonCaption(const std::string& v) { FCancelButtonCaption = v; }
  // Handed to the opened form as its LayoutMgr, nil included.
  TIWContainerLayout* LayoutMgr() const { return FLayoutMgr; }
  void SetLayoutMgr(TIWContainerLayout* value);

  // The form the latest Execute opened, while the session still has it; else nullptr.
  TIWChangePasswordForm* ChangePasswordForm() const { return FChangePasswordForm; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Watches `next` in place of `field`'s current target.
  template <class T>
  void Watch(T*& field, T* next);

  TIWChangePasswordForm* FChangePasswordForm = nullptr;
  TzamSecurityManager* FSecurityManager = nullptr;
  std::string FTitleCaption;
  std::string FCurrPasswordCaption;
  std::string FNewPasswordCaption;
  std::string FConfirmPasswordCaption;
  std::string FOkButtonCaption;
  std::string FCancelButtonCaption;
  TIWContainerLayout* FLayoutMgr = nullptr;
};
