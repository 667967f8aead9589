#include "core/AuditBindary.h"

#include "core/SecurityManager.h"
#include "core/detail/DataSetScope.h"

const TClassInfo& TzamAuditBindary::StaticClassInfo() {
  using B = TzamAuditBindary;
  static const TClassInfo info =
      TClassBuilder<B>("TzamAuditBindary", &TzamBindary::StaticClassInfo())
          .String("TimeField", &B::TimeField, &B::SetTimeField, "At")
          .StoredWhen(detail::FieldStored(&B::TimeField, "At"))
          .String("UserNameField", &B::UserNameField, &B::SetUserNameField, "UserName")
          .StoredWhen(detail::FieldStored(&B::UserNameField, "UserName"))
          .String("TableNameField", &B::TableNameField, &B::SetTableNameField, "TableName")
          .StoredWhen(detail::FieldStored(&B::TableNameField, "TableName"))
          .String("KeyField", &B::KeyField, &B::SetKeyField, "RecordKey")
          .StoredWhen(detail::FieldStored(&B::KeyField, "RecordKey"))
          .String("OperationField", &B::OperationField, &B::SetOperationField, "Operation")
          .StoredWhen(detail::FieldStored(&B::OperationField, "Operation"))
          .String("OldValuesField", &B::OldValuesField, &B::SetOldValuesField, "OldValues")
          .StoredWhen(detail::FieldStored(&B::OldValuesField, "OldValues"))
          .String("NewValuesField", &B::NewValuesField, &B::SetNewValuesField, "NewValues")
          .StoredWhen(detail::FieldStored(&B::NewValuesField, "NewValues"))
          .NoFactory()
          .Build();
  return info;
}

void TzamAuditBindary::Record(const TzamAuditEntry& entry) {
  TDataSet* ds = FindDataSet();
  if (!ds) return;
  if (!ds->Active()) ds->Open();
  const std::pair<const std::string*, const std::string*> texts[] = {
      {&FUserNameField, &entry.UserName},
      {&FTableNameField, &entry.TableName},
      {&FKeyField, &entry.Key},
      {&FOperationField, &entry.Operation},
      {&FOldValuesField, &entry.OldValues},
      {&FNewValuesField, &entry.NewValues},
  };
  std::vector<std::pair<TField*, const std::string*>> fields;
  for (const auto& [name, value] : texts)
    if (!name->empty()) fields.emplace_back(ds->FieldByName(*name), value);
  TField* at = FTimeField.empty() ? nullptr : ds->FieldByName(FTimeField);
  ds->Append();
  try {
    if (at) at->SetAsDateTime(entry.At);
    for (const auto& [field, value] : fields) field->SetAsString(*value);
    ds->Post();
  } catch (...) {
    if (ds->State() == dsInsert) ds->Cancel();
    throw;
  }
}

std::vector<TzamAuditEntry> TzamAuditBindary::ReadAll() {
  std::vector<TzamAuditEntry> entries;
  TDataSet* ds = FindDataSet();
  if (!ds) return entries;
  if (!ds->Active()) ds->Open();
  ds->CheckBrowseMode();
  auto find = [ds](const std::string& name) -> const TField* {
    return name.empty() ? nullptr : ds->FieldByName(name);
  };
  const TField* at = find(FTimeField);
  const TField* user = find(FUserNameField);
  const TField* table = find(FTableNameField);
  const TField* key = find(FKeyField);
  const TField* op = find(FOperationField);
  const TField* oldValues = find(FOldValuesField);
  const TField* newValues = find(FNewValuesField);
  auto text = [](const TField* f) { return f ? f->AsString() : std::string(); };
  detail::TCursorKeeper keep(*ds);
  for (ds->First(); !ds->Eof(); ds->Next()) {
    TzamAuditEntry e;
    if (at) e.At = at->AsDateTime();
    e.UserName = text(user);
    e.TableName = text(table);
    e.Key = text(key);
    e.Operation = text(op);
    e.OldValues = text(oldValues);
    e.NewValues = text(newValues);
    entries.push_back(std::move(e));
  }
  return entries;
}

void TzamAuditBindary::AssignFields(const TzamBindary& source) {
  const auto& s = static_cast<const TzamAuditBindary&>(source);
  FTimeField = s.FTimeField;
  FUserNameField = s.FUserNameField;
  FTableNameField = s.FTableNameField;
  FKeyField = s.FKeyField;
  FOperationField = s.FOperationField;
  FOldValuesField = s.FOldValuesField;
  FNewValuesField = s.FNewValuesField;
}
