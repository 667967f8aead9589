// TStoreTable: a dataset over one table of a TTableStore: its own cursor and edit buffer over
// the rows the store holds once for the whole process.
//
// It behaves as a TSqliteTable or TPgTable does (the edit cycle, Locate, optimistic writes,
// a re-read on First when others wrote), with these differences that follow from sharing:
// a re-read takes the store's current version instead of reading the table (no database
// work, no copy); an exact Locate first takes the current version too, so it finds what
// other sessions committed, and answers from the store's index; a posted insert takes its
// place in insertion order, at the end, whatever record was current when it began.
//
// Lifetime: the store is the host's and must outlive the dataset (close it first).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/data/DataSet.h"
#include "platform/data/TableStore.h"

class TStoreTable : public TDataSet {
 public:
  explicit TStoreTable(TComponent* owner);
  ~TStoreTable() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TTableStore* Store() const { return FStore; }
  // Raises EDatabaseError while the dataset is open.
  void SetStore(TTableStore* store);
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& name);

  // Rows of the store's current version whose key fields (names separated by ";") hold
  // keyValues (one value, or VarArrayOf), exact and case-sensitive; the cursor does not move
  // and nothing is re-read. f gets the row's values in field order; false from f stops.
  // False when no row matched. REQUIRES: Active. f must not write to the store. `read`, when
  // given, gets the version the rows are of (null when a value cannot be held by its field).
  bool ForEachCurrent(const std::string& keyFields, const TVariant& keyValues,
                      const std::function<bool(const std::vector<TVariant>&)>& f,
                      std::shared_ptr<const TRowSet>* read = nullptr);

  std::unique_ptr<TDataSet> NewCursor() const override;

 protected:
  std::unique_ptr<TTableDriver> CreateDriver() override;

 private:
  // The key text and column numbers for a key-field list and its values; false when a
  // value cannot be held by its field.
  bool KeyOf(const std::string& keyFields, const TVariant& keyValues, std::vector<int>& columns,
             std::string& key) const;

  TTableStore* FStore = nullptr;
  std::string FTableName;
};
