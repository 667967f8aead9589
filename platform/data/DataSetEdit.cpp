// TDataSet: the edit cycle (Append/Insert/Edit, field writes, Post, Cancel, Delete).
#include <algorithm>
#include <string_view>

#include "platform/data/DataSet.h"
#include "platform/data/RefusedWrite.h"
#include "platform/data/detail/LocateIndex.h"
#include "platform/rtl/Log.h"
#include "platform/rtl/SysUtils.h"

namespace {

void Fire(const TDataSetNotifyEvent& handler, TDataSet* self) {
  if (handler) handler(self);
}

}  // namespace

void TDataSet::CheckEditMode() const {
  if (FState != dsEdit && FState != dsInsert)
    throw EDatabaseError("Dataset not in edit or insert mode");
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) return;
  UpdateRecord();
  if (FModified)
    Post();
  else
    Cancel();
}

void TDataSet::UpdateRecord() {
  CheckEditMode();
  DataEvent(deUpdateRecord);
}

void TDataSet::BeginNewRecord(bool append) {
  CheckActive();
  CheckBrowseMode();
  Fire(FBeforeInsert, this);
  FSavedCursor = FCursor;
  FInsertAt = append || NoRows() ? RowTotal() : FCursor;
  FEditRow.Key = TVariant();
  FEditRow.Values.assign(FFields.size(), Null);
  FEditChanged.assign(FFields.size(), false);
  FModified = false;
  FBof = !append && NoRows();
  FEof = append || NoRows();
  SetState(dsInsert);
  DataEvent(deDataSetChange);
  Fire(FAfterInsert, this);
}

void TDataSet::Append() {
  BeginNewRecord(true);
}
void TDataSet::Insert() {
  BeginNewRecord(false);
}

void TDataSet::MarkOutdated() {
  FRowOutdated = true;
  FOutdatedKey = RowAt(FCursor).Key;
}

void TDataSet::Edit() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRowOutdated && !NoRows() && RowAt(FCursor).Key == FOutdatedKey) {
    // A write of this row was refused as outdated: start this edit from what is stored now.
    // The cursor stays on its row; a row that is gone refuses the edit rather than edit
    // another one in its place.
    FRowOutdated = false;
    const TVariant key = FOutdatedKey;
    Refresh();
    if (NoRows() || !(RowAt(FCursor).Key == key))
      throw EDatabaseError("Record changed by another user");
  }
  if (NoRows()) {
    Insert();
    return;
  }
  Fire(FBeforeEdit, this);
  FEditRow = RowAt(FCursor);
  FEditChanged.assign(FFields.size(), false);
  FModified = false;
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Fire(FAfterEdit, this);
}

void TDataSet::SetFieldValue(TField* field, TVariant value) {
  CheckEditMode();
  if (field->ReadOnly())
    throw EDatabaseError("Field '" + field->FieldName() + "' cannot be modified");
  const size_t i = static_cast<size_t>(field->Index());
  FEditRow.Values[i] = std::move(value);
  FEditChanged[i] = true;
  FModified = true;
  DataEvent(deFieldChange, field);
}

void TDataSet::Post() {
  CheckActive();
  CheckEditMode();
  UpdateRecord();
  Fire(FBeforePost, this);
  // The driver raises for a refused row; the record then stays in its mode, values intact.
  try {
    if (FState == dsEdit) {
      if (FModified && FSharedDriver) {
        const uint64_t seq = FShared->SeqAt(FCursor);
        const TVariant key = RowAt(FCursor).Key;
        try {
          FSharedDriver->UpdateShared(seq, RowAt(FCursor), FEditRow.Values, FEditChanged);
        } catch (const EDatabaseError& e) {
          if (std::string_view(e.what()) == "Record changed by another user") MarkOutdated();
          throw;
        }
        TakeSharedRows(seq, key);
      } else if (FModified) {
        TDbRow& row = FRows[static_cast<size_t>(FCursor)];
        TDbRow stored;
        try {
          stored = FDriver->Update(row, FEditRow.Values, FEditChanged);
        } catch (const EDatabaseError& e) {
          if (std::string_view(e.what()) == "Record changed by another user") MarkOutdated();
          throw;
        }
        FLocateIndex->RowChanged(FCursor, row, stored);
        row = std::move(stored);
      }
    } else if (FSharedDriver) {
      const uint64_t seq = FSharedDriver->InsertShared(FEditRow.Values, FEditChanged);
      TakeSharedRows(seq, TVariant());
    } else {
      TDbRow stored = FDriver->Insert(FEditRow.Values, FEditChanged);
      FInsertAt = std::min(FInsertAt, RowTotal());
      FRows.insert(FRows.begin() + FInsertAt, std::move(stored));
      FCursor = FInsertAt;
      FLocateIndex->RowInserted(FRows, FInsertAt);
    }
  } catch (const EDatabaseConstraint& e) {
    RaiseWorded(e, false);
  }
  FEditRow = TDbRow();
  FEditChanged.clear();
  FModified = false;
  FBof = FEof = false;
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  Fire(FAfterPost, this);
}

void TDataSet::Cancel() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) return;
  Fire(FBeforeCancel, this);
  const bool inserting = FState == dsInsert;
  FEditRow = TDbRow();
  FEditChanged.clear();
  FModified = false;
  if (inserting) {
    FCursor = NoRows() ? 0 : std::min(FSavedCursor, RowTotal() - 1);
    FBof = FCursor == 0;
    FEof = NoRows();
  }
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  Fire(FAfterCancel, this);
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  CheckNotEmpty();
  Fire(FBeforeDelete, this);
  Fire(FBeforeScroll, this);
  // The row as this dataset read it, not the pending edit: that is what the database holds.
  try {
    if (FSharedDriver)
      FSharedDriver->DeleteShared(FShared->SeqAt(FCursor), RowAt(FCursor));
    else
      FDriver->Delete(RowAt(FCursor));
  } catch (const EDatabaseConstraint& e) {
    RaiseWorded(e, true);
  } catch (const EDatabaseError& e) {
    if (std::string_view(e.what()) == "Record changed by another user") MarkOutdated();
    throw;
  }
  if (FSharedDriver) {
    // The record after the deleted one becomes current, as in a dataset's own rows.
    const uint64_t seq = FShared->SeqAt(FCursor);
    FShared = FSharedDriver->Rows();
    FCursor = FShared->LowerBound(seq);
  } else {
    FLocateIndex->RowDeleted(FCursor, RowAt(FCursor));
    FRows.erase(FRows.begin() + FCursor);
  }
  FEditRow = TDbRow();
  FEditChanged.clear();
  FModified = false;
  if (FCursor >= RowTotal()) FCursor = NoRows() ? 0 : RowTotal() - 1;
  FBof = NoRows();
  FEof = NoRows();
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  Fire(FAfterDelete, this);
  Fire(FAfterScroll, this);
}

void TDataSet::TakeSharedRows(uint64_t seq, const TVariant& key) {
  FShared = FSharedDriver->Rows();
  int at = FShared->IndexOfSeq(seq);
  // A re-read of the table in between numbers the rows anew: find the row by its key then.
  if (at < 0 && !key.IsEmpty())
    for (int i = 0; i < FShared->Count() && at < 0; ++i)
      if ((*FShared)[i].Key == key) at = i;
  FCursor = at >= 0 ? at : std::max(0, std::min(FCursor, FShared->Count() - 1));
}

// --- Refused writes ----------------------------------------------------------------------

void TDataSet::SetDisplayLabel(std::string_view fieldName, const std::string& label) {
  for (auto& [name, text] : FDisplayLabels)
    if (SameText(name, fieldName)) {
      text = label;
      return;
    }
  FDisplayLabels.emplace_back(std::string(fieldName), label);
}

std::string TDataSet::DisplayLabel(std::string_view fieldName) const {
  for (const auto& [name, text] : FDisplayLabels)
    if (SameText(name, fieldName) && !text.empty()) return text;
  // The dataset's own spelling of the name, when the database reported it otherwise.
  if (const TField* f = FindField(fieldName)) return f->FieldName();
  return std::string(fieldName);
}

void TDataSet::RaiseWorded(const EDatabaseConstraint& e, bool deleting) {
  std::vector<std::string> labels;
  labels.reserve(e.Fields.size());
  for (const std::string& f : e.Fields) labels.push_back(DisplayLabel(f));
  EDatabaseConstraint worded(ConstraintMessage(e.Kind, labels, deleting), e.Kind, e.Table, e.Fields,
                             e.Detail);
  if (FOnConstraintMessage) {
    std::string own;
    try {
      own = FOnConstraintMessage(*this, worded);
    } catch (const std::exception& failed) {
      // The refusal is what the user must hear about; a failing wording loses only words.
      LogLine("database: wording a refused write failed: " + std::string(failed.what()));
    }
    if (!own.empty()) throw EDatabaseConstraint(own, e.Kind, e.Table, e.Fields, e.Detail);
  }
  throw worded;
}
