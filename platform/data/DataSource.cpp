#include "platform/data/DataSource.h"

#include <algorithm>

#include "platform/data/DataLink.h"
#include "platform/data/detail/ObserverList.h"

const TClassInfo& TDataSource::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TDataSource>("TDataSource", &TComponent::StaticClassInfo())
          .Component<TDataSet>("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet)
          .Boolean("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled, true)
          .Event("OnDataChange", &TDataSource::OnDataChange, &TDataSource::SetOnDataChange)
          .Event("OnStateChange", &TDataSource::OnStateChange, &TDataSource::SetOnStateChange)
          .Event("OnUpdateData", &TDataSource::OnUpdateData, &TDataSource::SetOnUpdateData)
          .Build();
  return info;
}

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Quietly: the handlers of a dying source may belong to objects already gone.
  FOnDataChange = nullptr;
  FOnStateChange = nullptr;
  FOnUpdateData = nullptr;
  if (FDataSet) FDataSet->RemoveDataSource(this);
  FDataSet = nullptr;
  const std::vector<TDataLink*> links = FLinks;
  FLinks.clear();
  for (TDataLink* l : links) {
    l->FDataSource = nullptr;
    l->UpdateState();
  }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  if (FDataSet) {
    FDataSet->RemoveDataSource(this);
    RemoveFreeNotification(FDataSet);
  }
  FDataSet = dataSet;
  if (FDataSet) {
    FDataSet->AddDataSource(this);
    FreeNotification(FDataSet);
  }
  ActiveChanged();
}

void TDataSource::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  ActiveChanged();
}

TDataSetState TDataSource::State() const {
  return FDataSet && FEnabled ? FDataSet->State() : dsInactive;
}

void TDataSource::Edit() {
  if (State() == dsBrowse) FDataSet->Edit();
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FDataSet) {
    FDataSet = nullptr;
    ActiveChanged();
  }
}

void TDataSource::ActiveChanged() {
  const TDataSetState state = State();
  const bool changed = state != FLastState;
  FLastState = state;
  NotifyLinks(deUpdateState, nullptr);
  if (state != dsInactive) NotifyLinks(deDataSetChange, nullptr);
  if (changed && FOnStateChange) FOnStateChange(this);
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field) {
  detail::ForEachStillListed(FLinks, [&](TDataLink* l) { l->DataEvent(event, field); });
}

void TDataSource::DataEvent(TDataEvent event, TField* field) {
  if (!FEnabled) return;
  if (event == deUpdateState) {
    const TDataSetState state = State();
    if (state == FLastState) return;
    FLastState = state;
    NotifyLinks(event, field);
    if (FOnStateChange) FOnStateChange(this);
    return;
  }
  NotifyLinks(event, field);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
      if (FOnDataChange) FOnDataChange(this, event == deFieldChange ? field : nullptr);
      break;
    case deUpdateRecord:
      if (FOnUpdateData) FOnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::AddLink(TDataLink* link) {
  if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) FLinks.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end());
}
