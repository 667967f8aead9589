// TIWEditUserForm: edits one record of the core's users table in place.
//
// The security form's Add User and Edit User commands create it, bind its entries to the
// table's columns, put the users dataset into insert or edit mode on the record and show it
// in place of the security form. OK posts the record (after storing a typed password as the
// core's hash) and reports the User Name entry's text through OnChange; Cancel drops the
// change. Both release the editor, and the browser shows the security form again.
//
// A typed password must pass the manager's PasswordRules (at least 12 characters by default,
// no dictionary word, not close to the user name): a refused one is told under the Password
// entry ("Use at least 12 characters.") and nothing is posted. Both password entries left
// empty keep the stored password.
//
// A refused OK (passwords that differ or are refused, a post the database refuses, a row
// another session changed) leaves the editor open with the record still in insert or edit mode, so
// the administrator can correct it or cancel. A name that is taken or missing is told beside its
// entry ("A user named ann already exists."); other refusals go to the form's error line. An editor
// freed otherwise (the security form's rights check closed it, the session ended) drops the change
// as Cancel does.
#pragma once

#include <functional>
#include <string>

#include "platform/data/DataSource.h"
#include "platform/web/AppForm.h"
#include "platform/web/DBCtrls.h"
#include "platform/web/StdCtrls.h"

class TzamSecurityManager;

// A user record was added, edited or removed; UserName is the user's name.
using TzamUserEvent = std::function<void(TObject* Sender, std::string UserName)>;

// Shown beside the Verify Password entry when the two password entries differ.
inline constexpr const char* kPasswordMismatch = "The passwords do not match.";

class TIWEditUserForm : public TIWAppForm {
 public:
  // REQUIRES: owner is nullptr; create it with CreateIWForm<TIWEditUserForm>().
  explicit TIWEditUserForm(TComponent* owner);
  ~TIWEditUserForm() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TIWRegion* IWRegion2;  // banner
  TIWImageFile* IWImageFile1;
  TIWLabel* lbFormPolicy;
  TIWRegion* IWRegion1;
  TIWLabel* lbUserName;
  TIWDBEdit* edUserName;
  TIWLabel* lbUserNameError;  // hidden until the database refuses what was typed above it
  TIWLabel* lbFullName;
  TIWDBEdit* edFullName;
  TIWLabel* lbFullNameError;
  TIWLabel* lbPassword;
  TIWEdit* edPassword;
  TIWLabel* lbPasswordError;  // hidden until OK refuses the typed password (what to change)
  TIWLabel* lbVerify;
  TIWEdit* edVerify;
  TIWLabel* lbPasswordMismatch;  // hidden until the entries differ at OK
  TIWLabel* IWLabel1;
  TIWDBLabel* lbAccessCount;
  TIWDBCheckBox* cbEnabled;
  TIWLabel* IWLabel3;
  TIWDBLabel* lbCreatedDate;
  TIWLabel* IWLabel5;
  TIWDBLabel* lbLastAccess;
  TIWButton* cbOK;
  TIWButton* btCancel;
  TDataSource* dsUsers;

  // The core; the editor finds the password column through its UserBindary.
  TzamSecurityManager* SecurityManager() const { return FSecurityManager; }
  void SetSecurityManager(TzamSecurityManager* manager);

  // Called at most once, from OK, after the record is posted.
  const TzamUserEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TzamUserEvent handler) { FOnChange = std::move(handler); }
  // Called on OK with the record's new values in place, just before they are written; an
  // exception refuses the change and leaves the editor open with what was typed.
  const TzamUserEvent& OnBeforeWrite() const { return FOnBeforeWrite; }
  void SetOnBeforeWrite(TzamUserEvent handler) { FOnBeforeWrite = std::move(handler); }

  void cbOKClick(TObject* Sender);
  void btCancelClick(TObject* Sender);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TzamSecurityManager* FSecurityManager = nullptr;
  TzamUserEvent FOnChange;
  TzamUserEvent FOnBeforeWrite;
};
