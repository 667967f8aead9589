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
  lbGroupName = MakeLabel(this, "lbGroupName", IWRegion1, "Group Name");
  edGroupName = MakeRecordEntry(this, "edGroupName", IWRegion1);
  lbGroupName->SetFocusControl(edGroupName);
  lbGroupDescription = MakeLabel(this, "lbGroupDescription", IWRegion1, "Group Description");
  edGroupDescription = MakeRecordEntry(this, "edGroupDescription", IWRegion1);
  lbGroupDescription->SetFocusControl(edGroupDescription);

  TIWRegion* buttons = MakeControl<TIWRegion>(this, "rgButtons", IWRegion1);
  buttons->SetLayout(rlHorizontal);
  cbOK = MakeControl<TIWButton>(this, "cbOK", buttons);
  cbOK->SetCaption("OK");
  cbOK->SetOnClick([this](TObject* s) { cbOKClick(s); });
  btCancel = MakeControl<TIWButton>(this, "btCancel", buttons);
  btCancel->SetCaption("Cancel");
  btCancel->SetOnClick([this](TObject* s) { btCancelClick(s); });

  dsGroups = new TDataSource(this);  // owned by the form
  dsGroups->SetName("dsGroups");
  edGroupName->SetDataSource(dsGroups);
  edGroupDescription->SetDataSource(dsGroups);
}

TIWEditGroupForm::~TIWEditGroupForm() = default;

void TIWEditGroupForm::cbOKClick(TObject* Sender) {
  TDataSet* groups = dsGroups->DataSet();
  if (!groups) throw EDatabaseError("dsGroups has no DataSet");
  groups->Post();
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
