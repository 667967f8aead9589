// TDataSet: opening, the cursor, fields, Locate and the notification of data sources.
// The edit cycle is in DataSetEdit.cpp.
#include "platform/data/DataSet.h"

#include <algorithm>

#include "platform/data/DataSource.h"
#include "platform/data/detail/LocateIndex.h"
#include "platform/data/detail/ObserverList.h"
#include "platform/rtl/SysUtils.h"

namespace {

void Fire(const TDataSetNotifyEvent& handler, TDataSet* self) {
  if (handler) handler(self);
}

std::vector<std::string> SplitFieldNames(const std::string& names) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    std::string n = Trim(std::string_view(names).substr(start, end - start));
    if (!n.empty()) out.push_back(std::move(n));
    start = end + 1;
  }
  return out;
}

}  // namespace

const TClassInfo& TDataSet::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TDataSet>("TDataSet", &TComponent::StaticClassInfo())
          .Boolean("Active", &TDataSet::Active, &TDataSet::SetActive, false)
          .Event("BeforeOpen", &TDataSet::BeforeOpen, &TDataSet::SetBeforeOpen)
          .Event("AfterOpen", &TDataSet::AfterOpen, &TDataSet::SetAfterOpen)
          .Event("BeforeClose", &TDataSet::BeforeClose, &TDataSet::SetBeforeClose)
          .Event("AfterClose", &TDataSet::AfterClose, &TDataSet::SetAfterClose)
          .Event("BeforeInsert", &TDataSet::BeforeInsert, &TDataSet::SetBeforeInsert)
          .Event("AfterInsert", &TDataSet::AfterInsert, &TDataSet::SetAfterInsert)
          .Event("BeforeEdit", &TDataSet::BeforeEdit, &TDataSet::SetBeforeEdit)
          .Event("AfterEdit", &TDataSet::AfterEdit, &TDataSet::SetAfterEdit)
          .Event("BeforePost", &TDataSet::BeforePost, &TDataSet::SetBeforePost)
          .Event("AfterPost", &TDataSet::AfterPost, &TDataSet::SetAfterPost)
          .Event("BeforeCancel", &TDataSet::BeforeCancel, &TDataSet::SetBeforeCancel)
          .Event("AfterCancel", &TDataSet::AfterCancel, &TDataSet::SetAfterCancel)
          .Event("BeforeDelete", &TDataSet::BeforeDelete, &TDataSet::SetBeforeDelete)
          .Event("AfterDelete", &TDataSet::AfterDelete, &TDataSet::SetAfterDelete)
          .Event("BeforeScroll", &TDataSet::BeforeScroll, &TDataSet::SetBeforeScroll)
          .Event("AfterScroll", &TDataSet::AfterScroll, &TDataSet::SetAfterScroll)
          .Event("AfterRefresh", &TDataSet::AfterRefresh, &TDataSet::SetAfterRefresh)
          .NoFactory()
          .Build();
  return info;
}

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), FLocateIndex(std::make_unique<detail::TLocateIndex>()) {}

TDataSet::~TDataSet() {
  // No events from a dying dataset: its handlers may belong to objects already gone. The data
  // sources hear of the deletion through free notification.
  for (TDataSource* s : FDataSources) {
    s->FDataSet = nullptr;
    s->ActiveChanged();
  }
  FDataSources.clear();
  FState = dsInactive;
  FDriver.reset();
}

// --- Opening and closing ---------------------------------------------------------------

void TDataSet::SetActive(bool value) {
  if (HasState(csLoading)) {
    FStreamedActive = value;
    return;
  }
  if (value)
    Open();
  else
    Close();
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (FStreamedActive) {
    FStreamedActive = false;
    Open();
  }
}

void TDataSet::Open() {
  if (Active()) return;
  if (HasState(csLoading)) {
    FStreamedActive = true;
    return;
  }
  Fire(FBeforeOpen, this);
  std::unique_ptr<TTableDriver> driver = CreateDriver();
  const std::vector<TColumnDef> columns = driver->Describe();
  auto* shared = dynamic_cast<TSharedTableDriver*>(driver.get());
  std::vector<TDbRow> rows;
  std::shared_ptr<const TRowSet> sharedRows;
  if (shared)
    sharedRows = shared->Rows();
  else
    driver->ReadAll(rows);
  FDriver = std::move(driver);
  FSharedDriver = shared;
  BuildFields(columns);
  FRows = std::move(rows);
  FShared = std::move(sharedRows);
  FLocateIndex->FieldsGone();
  FCursor = 0;
  FBof = true;
  FEof = NoRows();
  FModified = false;
  FRowOutdated = false;
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  Fire(FAfterOpen, this);
  Fire(FAfterScroll, this);
}

void TDataSet::Close() {
  if (!Active()) return;
  CheckBrowseMode();
  Fire(FBeforeClose, this);
  CloseDiscarding();  // links let go of their fields (SetState) before the fields go
  Fire(FAfterClose, this);
}

void TDataSet::CloseDiscarding() {
  if (!Active()) return;
  SetState(dsInactive);
  FLocateIndex->FieldsGone();
  FRows.clear();
  FRows.shrink_to_fit();
  FShared.reset();
  FSharedDriver = nullptr;
  FEditRow = TDbRow();
  FEditChanged.clear();
  FFields.clear();
  FDriver.reset();
  FCursor = 0;
  FEof = FBof = true;
  FModified = false;
  FRowOutdated = false;
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckNotEmpty() const {
  if (NoRows()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
}

void TDataSet::BuildFields(const std::vector<TColumnDef>& columns) {
  FFields.clear();
  FFields.reserve(columns.size());
  for (const TColumnDef& c : columns)
    FFields.push_back(std::unique_ptr<TField>(new TField(this, static_cast<int>(FFields.size()),
                                                         c.Name, c.DataType, c.Size, c.Required)));
}

void TDataSet::ReadRows() {
  if (FSharedDriver) {
    FSharedDriver->ChangedSinceRead();  // picks up what other processes committed
    FShared = FSharedDriver->Rows();
  } else {
    FDriver->ReadAll(FRows);
  }
  ++FReadCount;
  FLocateIndex->Clear();
}

void TDataSet::ReReadIfChanged() {
  if (!FDriver->ChangedSinceRead()) return;
  ReadRows();
  DataEvent(deDataSetChange);
}

bool TDataSet::ChangedInDatabase() {
  return Active() && FDriver && FDriver->ChangedSinceRead();
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  const TVariant key = NoRows() ? TVariant() : RowAt(FCursor).Key;
  ReadRows();
  FCursor = 0;
  for (int i = 0; i < RowTotal(); ++i)
    if (RowAt(i).Key == key) {
      FCursor = i;
      break;
    }
  FBof = FCursor == 0;
  FEof = NoRows();
  DataEvent(deDataSetChange);
  Fire(FAfterRefresh, this);
}

// --- Cursor ----------------------------------------------------------------------------

void TDataSet::Scrolled() {
  Fire(FAfterScroll, this);
  DataEvent(deDataSetScroll);
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  Fire(FBeforeScroll, this);
  ReReadIfChanged();
  FCursor = 0;
  FBof = true;
  FEof = NoRows();
  Scrolled();
}

void TDataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  if (FCursor + 1 < RowTotal()) {
    Fire(FBeforeScroll, this);
    ++FCursor;
    FBof = FEof = false;
    Scrolled();
  } else {
    FEof = true;
  }
}

void TDataSet::Prior() {
  CheckActive();
  CheckBrowseMode();
  if (FCursor > 0 && !NoRows()) {
    Fire(FBeforeScroll, this);
    --FCursor;
    FBof = FEof = false;
    Scrolled();
  } else {
    FBof = true;
  }
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  Fire(FBeforeScroll, this);
  FCursor = NoRows() ? 0 : RowTotal() - 1;
  FEof = true;
  FBof = NoRows();
  Scrolled();
}

int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  if (distance == 0 || NoRows()) {
    if (distance > 0) FEof = true;
    if (distance < 0) FBof = true;
    return 0;
  }
  const int last = RowTotal() - 1;
  const int target = std::clamp(FCursor + distance, 0, last);
  const int moved = target - FCursor;
  if (moved != 0) {
    Fire(FBeforeScroll, this);
    FCursor = target;
    FBof = FEof = false;
  }
  if (moved != distance) (distance > 0 ? FEof : FBof) = true;
  if (moved != 0) Scrolled();
  return moved;
}

int TDataSet::RecNo() const {
  if (FState == dsInsert || NoRows()) return 0;
  return FCursor + 1;
}

void TDataSet::SetRecNo(int value) {
  CheckActive();
  CheckBrowseMode();
  if (NoRows()) return;
  const int target = std::clamp(value - 1, 0, RowTotal() - 1);
  Fire(FBeforeScroll, this);
  FCursor = target;
  FBof = FEof = false;
  Scrolled();
}

const TVariant& TDataSet::CurrentValue(int index) const {
  static const TVariant null = Null;
  if (FState == dsEdit || FState == dsInsert) return FEditRow.Values[static_cast<size_t>(index)];
  if (NoRows()) return null;
  return RowAt(FCursor).Values[static_cast<size_t>(index)];
}

// --- Fields ----------------------------------------------------------------------------

TField* TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount())
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FFields[static_cast<size_t>(index)].get();
}

TField* TDataSet::FindField(std::string_view name) const {
  // Tables have a handful of columns: a scan that stops at the first differing letter beats
  // hashing the name.
  for (const auto& f : FFields)
    if (f->FieldName().size() == name.size() && SameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError("Field '" + std::string(name) + "' not found");
  return f;
}

void TDataSet::GetFieldNames(TStrings& list) const {
  list.Clear();
  for (const auto& f : FFields) list.Add(f->FieldName());
}

// --- Locate ----------------------------------------------------------------------------

bool TDataSet::Locate(const std::string& keyFields, const TVariant& keyValues,
                      TLocateOptions options) {
  CheckActive();
  // Callers locate on the same few key-field lists over and over: resolve each list once.
  const std::vector<const TField*>* cached = FLocateIndex->KeyFields(keyFields);
  if (!cached) {
    const std::vector<std::string> names = SplitFieldNames(keyFields);
    if (names.empty()) throw EDatabaseError("Field '" + keyFields + "' not found");
    std::vector<const TField*> resolved;
    resolved.reserve(names.size());
    for (const std::string& n : names) resolved.push_back(FieldByName(n));
    cached = &FLocateIndex->SetKeyFields(keyFields, std::move(resolved));
  }
  const std::vector<const TField*> fields = *cached;
  const size_t count = keyValues.IsArray() ? static_cast<size_t>(keyValues.ArrayCount()) : 1;
  if (count != fields.size())
    throw EDatabaseError("Locate needs " + IntToStr(static_cast<int64_t>(fields.size())) +
                         " key values for '" + keyFields + "', got " +
                         IntToStr(static_cast<int64_t>(count)));
  auto value = [&keyValues](size_t i) -> const TVariant& {
    return keyValues.IsArray() ? keyValues[static_cast<int>(i)] : keyValues;
  };
  CheckBrowseMode();

  const bool ci = options.Contains(loCaseInsensitive);
  int found = -1;
  if (!options.Contains(loPartialKey)) {
    std::string& key = FLocateIndex->Scratch();
    key.clear();
    for (size_t i = 0; i < fields.size(); ++i)
      if (!detail::AppendKeyText(*fields[i], value(i), ci, key)) return false;
    if (FSharedDriver) {
      // Others' rows count: take the current version first, as First would.
      if (FDriver->ChangedSinceRead()) {
        ReadRows();
        DataEvent(deDataSetChange);
      }
      std::vector<int> columns;
      columns.reserve(fields.size());
      for (const TField* f : fields) columns.push_back(f->Index());
      found = FSharedDriver->FindKey(columns, ci, key, *FShared);
    } else {
      found = FLocateIndex->Find(fields, ci, key, FRows);
    }
  } else {
    // Prefix matching on text fields; other fields still compare whole values.
    std::vector<std::string> want(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
      if (!detail::AppendKeyText(*fields[i], value(i), ci, want[i])) return false;
    std::vector<std::string> prefix(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
      if (IsTextFieldType(fields[i]->DataType()) && !value(i).IsNull()) {
        prefix[i] = value(i).AsString();
        if (ci) prefix[i] = LowerCase(prefix[i]);
      }
    std::string got;
    for (int r = 0; r < RowTotal() && found < 0; ++r) {
      bool match = true;
      for (size_t i = 0; i < fields.size() && match; ++i) {
        const TVariant& raw = RowAt(r).Values[static_cast<size_t>(fields[i]->Index())];
        if (IsTextFieldType(fields[i]->DataType()) && !value(i).IsNull()) {
          if (raw.IsNull() || raw.IsEmpty()) {
            match = false;
            continue;
          }
          std::string s = raw.AsString();
          if (ci) s = LowerCase(s);
          match = s.compare(0, prefix[i].size(), prefix[i]) == 0;
        } else {
          got.clear();
          match = detail::AppendKeyText(*fields[i], raw, ci, got) && got == want[i];
        }
      }
      if (match) found = r;
    }
  }
  if (found < 0) return false;
  Fire(FBeforeScroll, this);
  FCursor = found;
  FBof = FEof = false;
  Scrolled();
  return true;
}

// --- Data sources ----------------------------------------------------------------------

void TDataSet::DisableControls() {
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount == 0 && FPendingChange) {
    FPendingChange = false;
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
  }
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  if (FDataSources.empty()) return;
  // Opening and closing always reach the links: they hold field pointers that must not
  // outlive the fields. Everything else waits for EnableControls.
  const bool activeChange = event == deUpdateState && FState == dsInactive;
  if (FDisableCount > 0 && !activeChange && event != deUpdateRecord) {
    FPendingChange = true;
    return;
  }
  detail::ForEachStillListed(FDataSources, [&](TDataSource* s) { s->DataEvent(event, field); });
}

void TDataSet::SetState(TDataSetState state) {
  if (FState == state) return;
  const bool opened = FState == dsInactive;
  FState = state;
  if (opened && FDisableCount > 0) {
    // Links must learn of the new fields even while controls are disabled.
    const int saved = FDisableCount;
    FDisableCount = 0;
    DataEvent(deUpdateState);
    FDisableCount = saved;
    return;
  }
  DataEvent(deUpdateState);
}

void TDataSet::AddDataSource(TDataSource* source) {
  if (std::find(FDataSources.begin(), FDataSources.end(), source) == FDataSources.end())
    FDataSources.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source),
                     FDataSources.end());
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  FDataSources.erase(std::remove_if(FDataSources.begin(), FDataSources.end(),
                                    [component](TDataSource* s) {
                                      return static_cast<TComponent*>(s) == component;
                                    }),
                     FDataSources.end());
}
