// TDataSet: a cursor over the rows of one table and the edit cycle on its current record.
//
// The rows live in memory: Open reads the whole table through the driver the subclass
// supplies (CreateDriver), and moving the cursor never touches the database, so scans with
// First/Next/Eof and FieldByName are cheap. A move to the first record re-reads the table
// when the database changed since the last read, so a scan starting at First always sees
// what other sessions wrote.
//
// Edit cycle: Append/Insert put a new empty record in insert mode (no default is written
// into it; the database fills the columns not set), Edit puts the current record in edit
// mode, Post writes it (one transaction) and Cancel drops the change. A refused Post (a
// constraint of the database, or another session changed the row: "Record changed by
// another user") raises EDatabaseError and leaves the record in its mode with the entered
// values; a broken rule of the table raises EDatabaseConstraint in plain words (see
// SetDisplayLabel), a database that takes no writes EDatabaseNotWritable. Moving the cursor,
// Refresh or Close while editing first posts a modified record or cancels an unmodified one.
//
// Errors: navigation or field access by name on a closed dataset raises EDatabaseError
// "Cannot perform this operation on a closed dataset"; Post outside edit or insert mode
// "Dataset not in edit or insert mode"; Edit or Delete on an empty dataset "Cannot perform
// this operation on an empty dataset"; an unknown field name "Field 'X' not found".
//
// Thread safety: none; a dataset belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/Field.h"
#include "platform/data/FieldType.h"
#include "platform/data/RowSet.h"
#include "platform/data/TableDriver.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption { loCaseInsensitive, loPartialKey };

// A set of TLocateOption: `{}`, `{loCaseInsensitive}`, `{loCaseInsensitive, loPartialKey}`.
class TLocateOptions {
 public:
  constexpr TLocateOptions() = default;
  constexpr TLocateOptions(std::initializer_list<TLocateOption> options) {
    for (TLocateOption o : options) FBits |= 1u << o;
  }
  constexpr bool Contains(TLocateOption o) const { return (FBits & (1u << o)) != 0; }

 private:
  unsigned FBits = 0;
};

// What a dataset tells its data sources (and they their links).
enum TDataEvent {
  deFieldChange,    // a field of the current record was written (info: the TField*)
  deRecordChange,   // the current record's values changed as a whole
  deDataSetChange,  // rows came or went, or the dataset was opened
  deDataSetScroll,  // the cursor moved
  deUpdateState,    // State changed
  deUpdateRecord,   // about to post: controls write their pending values now
};

class TDataSource;
class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;

namespace detail {
class TLocateIndex;
}

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // --- Opening and closing -------------------------------------------------------------
  // Raises what the driver raises (unknown table, no connection); the dataset stays closed.
  void Open();
  void Close();
  // Closes without posting: a pending edit or insert is dropped, no Before/After event is
  // fired. For owners tearing down (a connection going away).
  void CloseDiscarding();
  bool Active() const { return FState != dsInactive; }
  // While the dataset is being read from a form file, opening waits for Loaded().
  void SetActive(bool value);
  TDataSetState State() const { return FState; }

  // --- Cursor ----------------------------------------------------------------------------
  // The version of shared rows the dataset shows (TRowSet), or null when its rows are its own.
  std::shared_ptr<const TRowSet> SharedRows() const { return FShared; }
  void First();  // re-reads the table when the database changed since the last read
  void Next();   // on the last record: Eof becomes true, the cursor stays
  void Prior();  // on the first record: Bof becomes true, the cursor stays
  void Last();
  int MoveBy(int distance);  // returns how far it moved
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty() const { return NoRows() && FState != dsInsert; }
  int RecordCount() const { return RowTotal(); }
  // 1-based position of the current record; 0 when empty or while inserting.
  int RecNo() const;
  void SetRecNo(int value);

  // --- Edit cycle ------------------------------------------------------------------------
  void Append();  // new record after the last one
  void Insert();  // new record before the current one
  // On an empty dataset: Insert. On a row whose write was refused with "Record changed by
  // another user", re-reads the table first (Refresh); raises that error again when the row
  // is gone.
  void Edit();
  void Post();
  void Cancel();
  void Delete();  // in insert mode: Cancel; in edit mode: drops the change, then deletes
  // A field was written since Append/Insert/Edit.
  bool Modified() const { return FModified; }
  // Posts a modified record, cancels an unmodified one; nothing in browse mode.
  void CheckBrowseMode();
  // Asks the data-aware controls to write their pending values into the record.
  void UpdateRecord();
  // Re-reads the table now (after CheckBrowseMode) and keeps the cursor on the same row
  // when it still exists.
  void Refresh();
  // True when the database may hold other rows of this table than the dataset shows: another
  // connection or dataset wrote to it since the last read (the next First re-reads). False
  // while closed. Cheap: one look at the driver's change stamp.
  bool ChangedInDatabase();
  // Moves each time the dataset reads its rows from the database (Open, a re-read on First,
  // Refresh): what was computed from its rows may be out of date once it moved.
  uint64_t ReadCount() const { return FReadCount; }

  // --- Fields ----------------------------------------------------------------------------
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  // Raises EListError outside 0..FieldCount()-1.
  TField* Fields(int index) const;
  // ASCII case ignored. FieldByName raises EDatabaseError "Field 'X' not found".
  TField* FieldByName(std::string_view name) const;
  TField* FindField(std::string_view name) const;
  void GetFieldNames(TStrings& list) const;
  // The named field's value (Value of FieldByName).
  TVariant FieldValues(std::string_view name) const { return FieldByName(name)->Value(); }

  // Moves to the first record, in dataset order, whose key fields (names separated by ";")
  // hold keyValues (one value, or VarArrayOf with one value per field). Comparison is exact
  // and case-sensitive unless options say otherwise; loPartialKey matches text fields that
  // start with the key. Returns false and leaves the cursor where it was when no record
  // matches (also for a value that the field type cannot hold). An unknown field name
  // raises "Field 'X' not found". Posts or cancels a pending edit first.
  bool Locate(const std::string& keyFields, const TVariant& keyValues, TLocateOptions options = {});

  // A closed dataset of the same kind over the same table, for reading other records while
  // this one is being edited; nullptr where the kind offers none. Owned by the caller.
  virtual std::unique_ptr<TDataSet> NewCursor() const { return nullptr; }

  // --- How refused writes are worded ------------------------------------------------------
  // A write the database refuses for one of the table's rules raises EDatabaseConstraint
  // naming the fields by their display labels: "A record with this User Name already
  // exists.", "Enter a value for User Name.". A label set here lasts across Close and Open;
  // unset, a field is called by its name. ASCII case of the field name ignored.
  void SetDisplayLabel(std::string_view fieldName, const std::string& label);
  std::string DisplayLabel(std::string_view fieldName) const;
  // The owner of a table may know better words ("A user named ann already exists."): the
  // handler gets the refusal, already worded as above, while the record is still in its mode
  // with the entered values, and returns the message to raise instead ("" keeps it). It is
  // also asked for a refused Delete (the record still current).
  using TConstraintMessageEvent =
      std::function<std::string(TDataSet& DataSet, const EDatabaseConstraint& E)>;
  const TConstraintMessageEvent& OnConstraintMessage() const { return FOnConstraintMessage; }
  void SetOnConstraintMessage(TConstraintMessageEvent h) { FOnConstraintMessage = std::move(h); }

  // --- Data-aware controls ---------------------------------------------------------------
  // Nested: controls hear nothing until as many EnableControls; then they are told that the
  // dataset changed (if anything happened meanwhile).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // --- Events ----------------------------------------------------------------------------
  // A Before handler that raises aborts the operation (the exception propagates).
  const TDataSetNotifyEvent& BeforeOpen() const { return FBeforeOpen; }
  void SetBeforeOpen(TDataSetNotifyEvent h) { FBeforeOpen = std::move(h); }
  const TDataSetNotifyEvent& AfterOpen() const { return FAfterOpen; }
  void SetAfterOpen(TDataSetNotifyEvent h) { FAfterOpen = std::move(h); }
  const TDataSetNotifyEvent& BeforeClose() const { return FBeforeClose; }
  void SetBeforeClose(TDataSetNotifyEvent h) { FBeforeClose = std::move(h); }
  const TDataSetNotifyEvent& AfterClose() const { return FAfterClose; }
  void SetAfterClose(TDataSetNotifyEvent h) { FAfterClose = std::move(h); }
  const TDataSetNotifyEvent& BeforeInsert() const { return FBeforeInsert; }
  void SetBeforeInsert(TDataSetNotifyEvent h) { FBeforeInsert = std::move(h); }
  const TDataSetNotifyEvent& AfterInsert() const { return FAfterInsert; }
  void SetAfterInsert(TDataSetNotifyEvent h) { FAfterInsert = std::move(h); }
  const TDataSetNotifyEvent& BeforeEdit() const { return FBeforeEdit; }
  void SetBeforeEdit(TDataSetNotifyEvent h) { FBeforeEdit = std::move(h); }
  const TDataSetNotifyEvent& AfterEdit() const { return FAfterEdit; }
  void SetAfterEdit(TDataSetNotifyEvent h) { FAfterEdit = std::move(h); }
  const TDataSetNotifyEvent& BeforePost() const { return FBeforePost; }
  void SetBeforePost(TDataSetNotifyEvent h) { FBeforePost = std::move(h); }
  const TDataSetNotifyEvent& AfterPost() const { return FAfterPost; }
  void SetAfterPost(TDataSetNotifyEvent h) { FAfterPost = std::move(h); }
  const TDataSetNotifyEvent& BeforeCancel() const { return FBeforeCancel; }
  void SetBeforeCancel(TDataSetNotifyEvent h) { FBeforeCancel = std::move(h); }
  const TDataSetNotifyEvent& AfterCancel() const { return FAfterCancel; }
  void SetAfterCancel(TDataSetNotifyEvent h) { FAfterCancel = std::move(h); }
  const TDataSetNotifyEvent& BeforeDelete() const { return FBeforeDelete; }
  void SetBeforeDelete(TDataSetNotifyEvent h) { FBeforeDelete = std::move(h); }
  const TDataSetNotifyEvent& AfterDelete() const { return FAfterDelete; }
  void SetAfterDelete(TDataSetNotifyEvent h) { FAfterDelete = std::move(h); }
  const TDataSetNotifyEvent& BeforeScroll() const { return FBeforeScroll; }
  void SetBeforeScroll(TDataSetNotifyEvent h) { FBeforeScroll = std::move(h); }
  const TDataSetNotifyEvent& AfterScroll() const { return FAfterScroll; }
  void SetAfterScroll(TDataSetNotifyEvent h) { FAfterScroll = std::move(h); }
  const TDataSetNotifyEvent& AfterRefresh() const { return FAfterRefresh; }
  void SetAfterRefresh(TDataSetNotifyEvent h) { FAfterRefresh = std::move(h); }

  void Loaded() override;

 protected:
  // The driver of this dataset's table; called by Open. Raises EDatabaseError when the
  // dataset is not configured (no connection, no table name). A subclass whose driver uses
  // the subclass's own members calls CloseDiscarding in its destructor, so the driver goes
  // first.
  virtual std::unique_ptr<TTableDriver> CreateDriver() = 0;
  // Subclasses call this when a setting that names the table changes: it must be closed.
  void CheckInactive() const;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TField;
  friend class TDataSource;

  const TVariant& CurrentValue(int index) const;
  void SetFieldValue(TField* field, TVariant value);
  void CheckActive() const;
  void CheckEditMode() const;
  void CheckNotEmpty() const;
  void BuildFields(const std::vector<TColumnDef>& columns);
  void ReadRows();
  void ReReadIfChanged();
  void BeginNewRecord(bool append);
  void SetState(TDataSetState state);
  void Scrolled();
  void DataEvent(TDataEvent event, TField* field = nullptr);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  TDataSetState FState = dsInactive;
  std::unique_ptr<TTableDriver> FDriver;
  std::vector<std::unique_ptr<TField>> FFields;
  // The rows: the dataset's own (FRows), or, over a driver whose rows are shared, the
  // version of them it shows (FShared, never changed in place).
  std::vector<TDbRow> FRows;
  std::shared_ptr<const TRowSet> FShared;
  TSharedTableDriver* FSharedDriver = nullptr;  // FDriver, when its rows are shared
  int RowTotal() const { return FShared ? FShared->Count() : static_cast<int>(FRows.size()); }
  bool NoRows() const { return RowTotal() == 0; }
  const TDbRow& RowAt(int index) const {
    return FShared ? (*FShared)[index] : FRows[static_cast<size_t>(index)];
  }
  // After a write to shared rows: the current version, the cursor on the written row.
  void TakeSharedRows(uint64_t seq, const TVariant& key);
  int FCursor = 0;  // position of the current record (0 when empty)
  bool FEof = true;
  bool FBof = true;
  // The record being edited or inserted, and which of its fields were written.
  TDbRow FEditRow;
  std::vector<bool> FEditChanged;
  bool FModified = false;
  // The database refused a write because another session changed or removed the row: the
  // next Edit re-reads first, so it starts from what is stored.
  bool FRowOutdated = false;
  uint64_t FReadCount = 0;
  TVariant FOutdatedKey;
  void MarkOutdated();
  [[noreturn]] void RaiseWorded(const EDatabaseConstraint& e, bool deleting);
  std::vector<std::pair<std::string, std::string>> FDisplayLabels;  // field name, label
  TConstraintMessageEvent FOnConstraintMessage;
  int FInsertAt = 0;     // where a record in insert mode goes in FRows
  int FSavedCursor = 0;  // cursor before Append/Insert, restored by Cancel
  std::unique_ptr<detail::TLocateIndex> FLocateIndex;
  std::vector<TDataSource*> FDataSources;
  int FDisableCount = 0;
  bool FPendingChange = false;
  bool FStreamedActive = false;

  TDataSetNotifyEvent FBeforeOpen, FAfterOpen, FBeforeClose, FAfterClose, FBeforeInsert,
      FAfterInsert, FBeforeEdit, FAfterEdit, FBeforePost, FAfterPost, FBeforeCancel, FAfterCancel,
      FBeforeDelete, FAfterDelete, FBeforeScroll, FAfterScroll, FAfterRefresh;
};
