// TDataSource: the go-between of one dataset and the data-aware controls (data links) that
// show it. A data source observes its dataset (free notification both ways: a deleted
// dataset leaves DataSet() null) and passes the dataset's events on to its links.
#pragma once

#include <functional>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/rtl/Classes.h"

class TDataLink;

// Sender is the data source; Field is the field that changed, or nullptr for the record.
using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner);
  ~TDataSource() override;  // links left point to no data source

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  // A disabled source tells its links the dataset is inactive.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // The dataset's state; dsInactive without a dataset or while disabled.
  TDataSetState State() const;

  // Puts the dataset into edit mode when it is browsing (AutoEdit is not automatic here:
  // controls call it when the user starts typing).
  void Edit();

  const TDataChangeEvent& OnDataChange() const { return FOnDataChange; }
  void SetOnDataChange(TDataChangeEvent h) { FOnDataChange = std::move(h); }
  const TNotifyEvent& OnStateChange() const { return FOnStateChange; }
  void SetOnStateChange(TNotifyEvent h) { FOnStateChange = std::move(h); }
  const TNotifyEvent& OnUpdateData() const { return FOnUpdateData; }
  void SetOnUpdateData(TNotifyEvent h) { FOnUpdateData = std::move(h); }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent event, TField* field);
  void NotifyLinks(TDataEvent event, TField* field);
  void ActiveChanged();
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  TDataSetState FLastState = dsInactive;
  std::vector<TDataLink*> FLinks;
  TDataChangeEvent FOnDataChange;
  TNotifyEvent FOnStateChange;
  TNotifyEvent FOnUpdateData;
};
