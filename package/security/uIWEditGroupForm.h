// TIWEditGroupForm: edits one record of the core's groups table in place.
//
// Opened by the security form's Add Group and Edit Group commands on a record in insert or
// edit mode. OK posts it and reports the Group Name entry's text through OnChange; Cancel
// drops the change; both release the editor. A post the database refuses leaves the editor
// open and the record in its mode; a group name that is taken or missing is told beside its
// entry, other refusals on the form's error line. An editor freed otherwise (the security form's
// rights check closed it, the session ended) drops the change as Cancel does.
#pragma once

#include <functional>
#include <string>

#include "platform/data/DataSource.h"
#include "platform/web/AppForm.h"
#include "platform/web/DBCtrls.h"
#include "platform/web/StdCtrls.h"

// A group record was added, edited or removed; GroupName is the group's name.
using TzamGroupEvent = std::function<void(TObject* Sender, std::string GroupName)>;

class TIWEditGroupForm : public TIWAppForm {
 public:
  // REQUIRES: owner is nullptr; create it with CreateIWForm<TIWEditGroupForm>().
  explicit TIWEditGroupForm(TComponent* owner);
  ~TIWEditGroupForm() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TIWRegion* IWRegion2;  // banner
  TIWImageFile* IWImageFile1;
  TIWLabel* lbFormPolicy;
  TIWRegion* IWRegion1;
  TIWLabel* lbGroupName;
  TIWDBEdit* edGroupName;
  TIWLabel* lbGroupNameError;  // hidden until the database refuses what was typed above it
  TIWLabel* lbGroupDescription;
  TIWDBEdit* edGroupDescription;
  TIWLabel* lbGroupDescriptionError;
  TIWButton* cbOK;
  TIWButton* btCancel;
  TDataSource* dsGroups;

  // Called at most once, from OK, after the record is posted.
  const TzamGroupEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TzamGroupEvent handler) { FOnChange = std::move(handler); }

  void cbOKClick(TObject* Sender);
  void btCancelClick(TObject* Sender);

 private:
  TzamGroupEvent FOnChange;
};
