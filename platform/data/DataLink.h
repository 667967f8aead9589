// Data links: what a data-aware control holds to follow a data source's dataset.
//
// A link is not a component; the control that owns it deletes it. Links and data sources
// know each other: deleting either unhooks it from the other, so no pointer dangles.
#pragma once

#include <functional>
#include <string>

#include "platform/data/DataSource.h"

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;  // nullptr without source or dataset
  // The source is enabled and its dataset open.
  bool Active() const { return FActive; }
  // The dataset is in edit or insert mode.
  bool Editing() const { return FEditing; }
  // Puts the dataset into edit mode if it browses; true when it is editing afterwards.
  bool Edit();
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }

 protected:
  // Overridables, called by the data source. The bases do nothing.
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  // field: the field written, or nullptr for the whole record.
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void EditingChanged() {}
  // Before a post: write the control's pending value into the record.
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, TField* field);
  void UpdateState();

  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
};

// The link of a control that shows one field.
class TFieldDataLink : public TDataLink {
 public:
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& name);
  // The field named FieldName in the open dataset; nullptr when closed or not found.
  TField* Field() const { return FField; }
  // The field exists, neither the link nor the field is read-only.
  bool CanModify() const;

  // Control callbacks (assigned by the control that owns the link).
  const std::function<void()>& OnDataChange() const { return FOnDataChange; }
  void SetOnDataChange(std::function<void()> h) { FOnDataChange = std::move(h); }
  const std::function<void()>& OnEditingChange() const { return FOnEditingChange; }
  void SetOnEditingChange(std::function<void()> h) { FOnEditingChange = std::move(h); }
  const std::function<void()>& OnUpdateData() const { return FOnUpdateData; }
  void SetOnUpdateData(std::function<void()> h) { FOnUpdateData = std::move(h); }
  const std::function<void()>& OnActiveChange() const { return FOnActiveChange; }
  void SetOnActiveChange(std::function<void()> h) { FOnActiveChange = std::move(h); }

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void EditingChanged() override;
  void UpdateData() override;

 private:
  void UpdateField();

  std::string FFieldName;
  TField* FField = nullptr;
  std::function<void()> FOnDataChange, FOnEditingChange, FOnUpdateData, FOnActiveChange;
};
