#include "core/Bindary.h"

#include <typeinfo>

#include "core/SecurityManager.h"
#include "core/detail/DataSetScope.h"

const TClassInfo& TzamBindary::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TzamBindary>("TzamBindary", &TPersistent::StaticClassInfo())
          .Component<TDataSource>("DataSource", &TzamBindary::DataSource,
                                  &TzamBindary::SetDataSource)
          .NoFactory()
          .Build();
  return info;
}

TzamBindary::TzamBindary(TzamSecurityManager& manager, TPersistent* owner, std::string path)
    : FManager(manager), FOwner(owner), FPath(std::move(path)) {}

TzamBindary::~TzamBindary() = default;

void TzamBindary::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  FDataSource = source;
  // The manager hears of the data source's end and clears it here, so it never dangles.
  if (source) FManager.FreeNotification(source);
  FManager.SyncWatches();
}

std::string TzamBindary::GetNamePath() const {
  const std::string& owner = FManager.Name();
  return owner.empty() ? FPath : owner + "." + FPath;
}

TDataSet* TzamBindary::FindDataSet() const {
  return FDataSource ? FDataSource->DataSet() : nullptr;
}

TDataSet& TzamBindary::RequireDataSet() const {
  if (!FDataSource) throw EDatabaseError(FPath + " has no DataSource");
  TDataSet* ds = FDataSource->DataSet();
  if (!ds) throw EDatabaseError("The DataSource of " + FPath + " has no DataSet");
  return *ds;
}

std::string TzamBindary::KeyFieldList(int count) const {
  const std::vector<std::string> fields = KeyFields();
  std::string list;
  for (int i = 0; i < count && i < static_cast<int>(fields.size()); ++i) {
    if (i) list += ';';
    list += fields[static_cast<size_t>(i)];
  }
  return list;
}

void TzamBindary::SyncWatches() const {
  FManager.SyncWatches();
}

bool TzamBindary::LocateKey(const TVariant& key) {
  FManager.SyncWatches();
  TDataSet& ds = RequireDataSet();
  const int fieldCount = static_cast<int>(KeyFields().size());
  const int count = key.IsArray() ? key.ArrayCount() : 1;
  if (count < 1 || count > fieldCount)
    throw EDatabaseError(FPath + " takes a key of 1 to " + IntToStr(fieldCount) + " values, not " +
                         IntToStr(count));
  if (!ds.Active()) ds.Open();
  return ds.Locate(KeyFieldList(count), key.IsArray() && count == 1 ? key[0] : key);
}

bool TzamBindary::ContainsKey(const std::string& value) {
  TDataSet& ds = RequireDataSet();
  if (!ds.Active()) ds.Open();
  const std::string field = KeyFields().front();
  if (!ds.IsEmpty() && ds.State() != dsInsert) {
    const TField* f = ds.FieldByName(field);
    if (!f->IsNull() && f->AsString() == value) return true;
  }
  return ds.Locate(field, TVariant(value));
}

void TzamBindary::Assign(const TPersistent& source) {
  if (typeid(source) != typeid(*this)) return AssignError(source);
  AssignFields(static_cast<const TzamBindary&>(source));
}
