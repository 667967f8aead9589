#include "package/security/uIWEditUserForm.h"

#include "core/Password.h"
#include "core/SecurityManager.h"
#include "package/foundation/IconResources.h"
#include "package/security/detail/EditorLayout.h"

using namespace detail;

const TClassInfo& TIWEditUserForm::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWEditUserForm>("TIWEditUserForm", &TIWAppForm::StaticClassInfo())
          .Event("OnChange", &TIWEditUserForm::OnChange, &TIWEditUserForm::SetOnChange)
          .NoFactory()
          .Build();
  return info;
}

TIWEditUserForm::TIWEditUserForm(TComponent* owner) : TIWAppForm(owner) {
  IWRegion1 = MakeEditorFrame(this, std::string(kUserIcon.Url), "Edit User", IWRegion2,
                              IWImageFile1, lbFormPolicy);
  edUserName =
      MakeLabelledEntry(this, "lbUserName", "edUserName", IWRegion1, "User Name", lbUserName);
  lbUserNameError = MakeEntryNote(this, "lbUserNameError", IWRegion1, edUserName);
  edFullName =
      MakeLabelledEntry(this, "lbFullName", "edFullName", IWRegion1, "Full Name", lbFullName);
  lbFullNameError = MakeEntryNote(this, "lbFullNameError", IWRegion1, edFullName);
  lbPassword = MakeLabel(this, "lbPassword", IWRegion1, "Password");
  edPassword = MakeControl<TIWEdit>(this, "edPassword", IWRegion1);
  edPassword->SetPasswordPrompt(true);
  lbPassword->SetFocusControl(edPassword);
  lbPasswordError = MakeEntryNote(this, "lbPasswordError", IWRegion1, edPassword);
  lbVerify = MakeLabel(this, "lbVerify", IWRegion1, "Verify Password");
  edVerify = MakeControl<TIWEdit>(this, "edVerify", IWRegion1);
  edVerify->SetPasswordPrompt(true);
  lbVerify->SetFocusControl(edVerify);
  lbPasswordMismatch = MakeEntryNote(this, "lbPasswordMismatch", IWRegion1, edVerify);
  lbPasswordMismatch->SetCaption(kPasswordMismatch);

  TIWRegion* counts = MakeControl<TIWRegion>(this, "rgAccessCount", IWRegion1);
  counts->SetLayout(rlHorizontal);
  IWLabel1 = MakeLabel(this, "IWLabel1", counts, "Access Count");
  lbAccessCount = MakeControl<TIWDBLabel>(this, "lbAccessCount", counts);
  cbEnabled = MakeControl<TIWDBCheckBox>(this, "cbEnabled", counts);
  cbEnabled->SetCaption("Enabled");
  cbEnabled->SetValueChecked("true");
  cbEnabled->SetValueUnchecked("false");
  cbEnabled->SetAutoEditable(false);
  IWLabel3 = MakeLabel(this, "IWLabel3", IWRegion1, "Created Date");
  lbCreatedDate = MakeControl<TIWDBLabel>(this, "lbCreatedDate", IWRegion1);
  IWLabel5 = MakeLabel(this, "IWLabel5", IWRegion1, "Last Access");
  lbLastAccess = MakeControl<TIWDBLabel>(this, "lbLastAccess", IWRegion1);

  MakeOkCancelRow(
      this, IWRegion1, cbOK, btCancel, [this](TObject* s) { cbOKClick(s); },
      [this](TObject* s) { btCancelClick(s); });

  dsUsers = MakeDataSource(this, "dsUsers");
  for (TIWDBEdit* e : {edUserName, edFullName}) e->SetDataSource(dsUsers);
  for (TIWDBLabel* l : {lbAccessCount, lbCreatedDate, lbLastAccess}) l->SetDataSource(dsUsers);
  cbEnabled->SetDataSource(dsUsers);
}

TIWEditUserForm::~TIWEditUserForm() {
  CancelPendingEdit(*dsUsers);
}

void TIWEditUserForm::SetSecurityManager(TzamSecurityManager* manager) {
  if (manager == FSecurityManager) return;
  if (FSecurityManager) FSecurityManager->RemoveFreeNotification(this);
  FSecurityManager = manager;
  if (FSecurityManager) FSecurityManager->FreeNotification(this);
}

void TIWEditUserForm::Notification(TComponent* component, TOperation operation) {
  TIWAppForm::Notification(component, operation);
  if (operation == opRemove && component == FSecurityManager) FSecurityManager = nullptr;
}

void TIWEditUserForm::cbOKClick(TObject* Sender) {
  const std::initializer_list<TEntryNote> notes = {{edUserName, lbUserNameError},
                                                   {edFullName, lbFullNameError}};
  HideEntryNotes(notes);
  lbPasswordError->SetVisible(false);
  const std::string password = edPassword->Text();
  if (password != edVerify->Text()) {
    lbPasswordMismatch->SetVisible(true);
    return;
  }
  lbPasswordMismatch->SetVisible(false);
  TDataSet* users = dsUsers->DataSet();
  if (!users) throw EDatabaseError("dsUsers has no DataSet");
  if (!password.empty()) {
    if (!FSecurityManager) throw Exception("You must specify a Security Controller");
    // Judged against the name as it will be stored, so a rename cannot slip a password that
    // carries the new name past the check.
    const std::string problem = FSecurityManager->PasswordProblem(password, edUserName->Text());
    if (!problem.empty()) {
      lbPasswordError->SetCaption(problem);
      lbPasswordError->SetVisible(true);
      return;
    }
    // Only the hash ever enters the record, so no typed text reaches the database or the
    // audit trail.
    users->FieldByName(FSecurityManager->UserBindary()->PasswordField())
        ->SetAsString(HashPassword(password));
  }
  if (FOnBeforeWrite) {
    TzamUserEvent check = FOnBeforeWrite;
    check(this, edUserName->Text());
  }
  try {
    users->Post();
  } catch (const EDatabaseConstraint& e) {
    if (ShowBesideEntry(e, notes)) return;
    throw;
  }
  if (FOnChange) {
    TzamUserEvent onChange = FOnChange;
    onChange(this, edUserName->Text());
  }
  ReleaseActiveForm(*this);
}

void TIWEditUserForm::btCancelClick(TObject* Sender) {
  if (TDataSet* users = dsUsers->DataSet()) users->Cancel();
  ReleaseActiveForm(*this);
}
