#include "package/security/uIWEditGroupForm.h"

#include "package/foundation/IconResources.h"
#include "package/security/detail/EditorLayout.h"
#include "platform/rtl/SysUtils.h"

using namespace detail;

const TClassInfo& TIWEditGroupForm::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWEditGroupForm>("TIWEditGroupForm", &TIWAppForm::StaticClassInfo())
          .Event("OnChange", &TIWEditGroupForm::OnChange, &TIWEditGroupForm::SetOnChange)
          .NoFactory()
          .Build();
  return info;
}

TIWEditGroupForm::TIWEditGroupForm(TComponent* owner) : TIWAppForm(owner) {
  IWRegion1 = MakeEditorFrame(this, std::string(kGroupsIcon.Url), "Edit Group", IWRegion2,
                              IWImageFile1, lbFormPolicy);
  edGroupName =
      MakeLabelledEntry(this, "lbGroupName", "edGroupName", IWRegion1, "Group Name", lbGroupName);
  lbGroupNameError = MakeEntryNote(this, "lbGroupNameError", IWRegion1, edGroupName);
  edGroupDescription = MakeLabelledEntry(this, "lbGroupDescription", "edGroupDescription",
                                         IWRegion1, "Group Description", lbGroupDescription);
  lbGroupDescriptionError =
      MakeEntryNote(this, "lbGroupDescriptionError", IWRegion1, edGroupDescription);

  MakeOkCancelRow(
      this, IWRegion1, cbOK, btCancel, [this](TObject* s) { cbOKClick(s); },
      [this](TObject* s) { btCancelClick(s); });

  dsGroups = MakeDataSource(this, "dsGroups");
  edGroupName->SetDataSource(dsGroups);
  edGroupDescription->SetDataSource(dsGroups);
}

TIWEditGroupForm::~TIWEditGroupForm() {
  CancelPendingEdit(*dsGroups);
}

void TIWEditGroupForm::cbOKClick(TObject* Sender) {
  TDataSet* groups = dsGroups->DataSet();
  if (!groups) throw EDatabaseError("dsGroups has no DataSet");
  const std::initializer_list<TEntryNote> notes = {{edGroupName, lbGroupNameError},
                                                   {edGroupDescription, lbGroupDescriptionError}};
  HideEntryNotes(notes);
  try {
    groups->Post();
  } catch (const EDatabaseConstraint& e) {
    if (ShowBesideEntry(e, notes)) return;
    throw;
  }
  if (FOnChange) {
    TzamGroupEvent onChange = FOnChange;
    onChange(this, edGroupName->Text());
  }
  ReleaseActiveForm(*this);
}

void TIWEditGroupForm::btCancelClick(TObject* Sender) {
  if (TDataSet* groups = dsGroups->DataSet()) groups->Cancel();
  ReleaseActiveForm(*this);
}
