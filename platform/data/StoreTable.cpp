#include "platform/data/StoreTable.h"

#include "platform/data/detail/LocateIndex.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The dataset's window on its table in the store.
class TStoreTableDriver : public TSharedTableDriver {
 public:
  TStoreTableDriver(TTableStore& store, std::string table)
      : FStore(store), FTable(std::move(table)) {}

  std::vector<TColumnDef> Describe() override { return FStore.Columns(FTable); }
  std::shared_ptr<const TRowSet> Rows() override {
    FShown = FStore.Rows(FTable);
    return FShown;
  }
  bool ChangedSinceRead() override {
    FStore.SyncIfDue();
    return FStore.Rows(FTable) != FShown;
  }
  uint64_t InsertShared(const std::vector<TVariant>& values,
                        const std::vector<bool>& assigned) override {
    return FStore.Insert(FTable, values, assigned);
  }
  void UpdateShared(uint64_t seq, const TDbRow& original, const std::vector<TVariant>& values,
                    const std::vector<bool>& changed) override {
    FStore.Update(FTable, seq, original, values, changed);
  }
  void DeleteShared(uint64_t seq, const TDbRow& original) override {
    FStore.Delete(FTable, seq, original);
  }
  int FindKey(const std::vector<int>& columns, bool caseInsensitive, const std::string& key,
              const TRowSet& rows) override {
    return FStore.Find(FTable, columns, caseInsensitive, key, rows);
  }

 private:
  TTableStore& FStore;
  std::string FTable;
  std::shared_ptr<const TRowSet> FShown;
};

}  // namespace

const TClassInfo& TStoreTable::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TStoreTable>("TStoreTable", &TDataSet::StaticClassInfo())
          .String("TableName", &TStoreTable::TableName, &TStoreTable::SetTableName)
          .Build();
  return info;
}

TStoreTable::TStoreTable(TComponent* owner) : TDataSet(owner) {}

TStoreTable::~TStoreTable() {
  // The driver refers to the store; it goes while both are there.
  CloseDiscarding();
}

void TStoreTable::SetStore(TTableStore* store) {
  if (store == FStore) return;
  CheckInactive();
  FStore = store;
}

void TStoreTable::SetTableName(const std::string& name) {
  if (name == FTableName) return;
  CheckInactive();
  FTableName = name;
}

std::unique_ptr<TDataSet> TStoreTable::NewCursor() const {
  auto cursor = std::make_unique<TStoreTable>(nullptr);
  cursor->SetStore(FStore);
  cursor->SetTableName(FTableName);
  return cursor;
}

std::unique_ptr<TTableDriver> TStoreTable::CreateDriver() {
  if (!FStore) throw EDatabaseError("Missing Store of table '" + FTableName + "'");
  if (FTableName.empty()) throw EDatabaseError("Missing TableName");
  return std::make_unique<TStoreTableDriver>(*FStore, FTableName);
}

bool TStoreTable::KeyOf(const std::string& keyFields, const TVariant& keyValues,
                        std::vector<int>& columns, std::string& key) const {
  columns.clear();
  key.clear();
  size_t start = 0;
  while (start <= keyFields.size()) {
    size_t end = keyFields.find(';', start);
    if (end == std::string::npos) end = keyFields.size();
    const std::string name = Trim(std::string_view(keyFields).substr(start, end - start));
    if (!name.empty()) columns.push_back(FieldByName(name)->Index());
    start = end + 1;
  }
  const size_t count = keyValues.IsArray() ? static_cast<size_t>(keyValues.ArrayCount()) : 1;
  if (columns.empty() || count != columns.size())
    throw EDatabaseError("Key fields '" + keyFields + "' do not match their values");
  for (size_t i = 0; i < columns.size(); ++i) {
    const TVariant& v = keyValues.IsArray() ? keyValues[static_cast<int>(i)] : keyValues;
    if (!detail::AppendKeyText(*Fields(columns[i]), v, false, key)) return false;
  }
  return true;
}

bool TStoreTable::ForEachCurrent(const std::string& keyFields, const TVariant& keyValues,
                                 const std::function<bool(const std::vector<TVariant>&)>& f,
                                 std::shared_ptr<const TRowSet>* read) {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  std::vector<int> columns;
  std::string key;
  if (read) read->reset();
  if (!KeyOf(keyFields, keyValues, columns, key)) return false;
  bool any = false;
  FStore->ForEach(
      FTableName, columns, false, key,
      [&](const TDbRow& row) {
        any = true;
        return f(row.Values);
      },
      read);
  return any;
}
