// TIWChangePasswordForm: the web form in which the signed-in user changes their own password.
//
// TzamIWChangePasswordDlg::Execute creates it, sets its captions and security manager and
// shows it on top of the session's forms. OK checks the three entries and hands the new
// password to the manager's ModifyPassword; Cancel changes nothing. Both release the form,
// and the browser shows the form that was active before.
//
// Credentials never travel back: the three entries are masked, never write their text into
// the page, and are emptied on every OK, whatever its outcome, so a refused attempt leaves
// no typed password in the form either. The current password is checked against the stored
// hash through the manager (VerifyCurrentPassword, which is throttled per user: a burst of
// wrong guesses is answered with the manager's "Too many failed attempts..." error banner).
//
// A refused OK names the entry that did not match, in red above the buttons (lbMessage),
// and leaves the form open so the user can try again or cancel. A new password that the
// manager's PasswordRules refuse (too short, empty included, a dictionary word, close to the
// user name) is not stored; what to change shows in red beside the New Password entry
// (lbNewPasswordError).
//
// Thread safety: none; the form belongs to its session's request thread.
#pragma once

#include <string>

#include "platform/web/AppForm.h"
#include "platform/web/DBCtrls.h"
#include "platform/web/StdCtrls.h"

class TzamSecurityManager;

// Shown when the Current Password entry is not the signed-in user's password.
inline constexpr const char* kCurrentPasswordWrong = "The current password is not correct.";
// Shown when the confirmation entry differs from the New Password entry (exact comparison).
inline constexpr const char* kConfirmationDiffers =
    "The new password and its confirmation do not match.";

// The banner's background: the platform's colour number 16311509 (RGB D5E4F8, light blue).
inline constexpr TColor kChangePasswordBannerColor = 16311509;
// The red of the form's messages, dark enough to read as small text on white.
inline constexpr TColor kChangePasswordMessageColor = 0x0000B4;

class TIWChangePasswordForm : public TIWAppForm {
 public:
  // REQUIRES: owner is nullptr; create it with CreateIWForm<TIWChangePasswordForm>(), which
  // runs IWAppFormCreate.
  explicit TIWChangePasswordForm(TComponent* owner);
  ~TIWChangePasswordForm() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TIWRegion* IWRegion2;    // banner
  TIWLabel* lbFormPolicy;  // banner title, never changed at run time
  TIWRegion* IWRegion1;    // body
  TIWLabel* lbCurrentPassword;
  TIWLabel* lbNewPassword;
  TIWButton* btOK;
  TIWButton* btCancel;
  TIWDBEdit* edCurrentPassword;
  TIWDBEdit* edNewPassword;
  TIWDBEdit* edConfirmPassword;
  TIWLabel* lbConfirmPassword;
  TIWImageFile* IWImageFile1;
  TIWLabel* lbMessage;  // hidden until an OK is refused
  // Beside the New Password entry, hidden until the manager's PasswordRules refuse it; says
  // what to change ("Use at least 12 characters.").
  TIWLabel* lbNewPasswordError;

  // The core whose signed-in user's password the form changes; not owned. The form hears
  // of the manager's destruction and forgets it (OK then raises, as Execute would).
  TzamSecurityManager* SecurityManager() const { return FSecurityManager; }
  void SetSecurityManager(TzamSecurityManager* manager);

  // Registers the banner icon ("IW_GFX_permission" at "/files/permission.gif").
  void IWAppFormCreate(TObject* Sender);
  // Checks the entries; on success calls ModifyPassword once and releases the active form.
  // A wrong current password, a differing confirmation or a new password the rules refuse
  // changes nothing and shows why.
  // Raises Exception "You must specify a Security Controller" without a manager, and lets
  // the manager's errors (throttling, the database) through: the form then stays open.
  void btOKClick(TObject* Sender);
  // Releases the active form; the core is not called.
  void btCancelClick(TObject* Sender);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void ClearEntries();
  void ShowNewPasswordProblem(const std::string& problem);  // "" hides the note
  void ReleaseActiveForm();

  TzamSecurityManager* FSecurityManager = nullptr;
};
