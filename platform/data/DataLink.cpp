#include "platform/data/DataLink.h"

TDataLink::~TDataLink() {
  if (FDataSource) FDataSource->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  if (FDataSource) FDataSource->RemoveLink(this);
  FDataSource = source;
  if (FDataSource) FDataSource->AddLink(this);
  UpdateState();
  if (FActive) DataSetChanged();
}

TDataSet* TDataLink::DataSet() const {
  return FDataSource ? FDataSource->DataSet() : nullptr;
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateState() {
  const TDataSetState state = FDataSource ? FDataSource->State() : dsInactive;
  const bool active = state != dsInactive;
  if (active != FActive) {
    FActive = active;
    ActiveChanged();
  }
  const bool editing = state == dsEdit || state == dsInsert;
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, TField* field) {
  switch (event) {
    case deUpdateState:
      UpdateState();
      break;
    case deFieldChange:
      if (FActive) RecordChanged(field);
      break;
    case deRecordChange:
      if (FActive) RecordChanged(nullptr);
      break;
    case deDataSetChange:
      if (FActive) DataSetChanged();
      break;
    case deDataSetScroll:
      if (FActive) DataSetScrolled(0);
      break;
    case deUpdateRecord:
      if (FActive) UpdateData();
      break;
  }
}

// --- TFieldDataLink --------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const std::string& name) {
  if (name == FFieldName) return;
  FFieldName = name;
  UpdateField();
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly() && FField && !FField->ReadOnly();
}

void TFieldDataLink::UpdateField() {
  TDataSet* ds = DataSet();
  FField = Active() && ds && !FFieldName.empty() ? ds->FindField(FFieldName) : nullptr;
  if (FOnDataChange) FOnDataChange();
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (FOnActiveChange) FOnActiveChange();
}

void TFieldDataLink::RecordChanged(TField* field) {
  if (field && field != FField) return;
  if (FOnDataChange) FOnDataChange();
}

void TFieldDataLink::EditingChanged() {
  if (FOnEditingChange) FOnEditingChange();
}

void TFieldDataLink::UpdateData() {
  if (FOnUpdateData) FOnUpdateData();
}
