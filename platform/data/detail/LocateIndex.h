// Key look-up for TDataSet::Locate: per set of key fields, a hash from the key's canonical
// text to the first row (in dataset order) holding it, built on the first exact Locate and
// kept up to date as single rows are appended, inserted, edited or deleted (an index whose
// first holder of a shared key goes is dropped and rebuilt on its next use). A re-read
// drops every index.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/Field.h"
#include "platform/data/TableDriver.h"

namespace detail {

// Canonical text of `value` read as `field`'s type; false when the type cannot hold it.
// Equal texts mean equal values: text compares exactly (or ASCII-folded when
// caseInsensitive), numbers and dates by value, Null equals Null.
bool AppendKeyText(const TField& field, const TVariant& value, bool caseInsensitive,
                   std::string& out);
// The same for a column of type `type` (name: for errors only).
bool AppendKeyText(TFieldType type, const std::string& name, const TVariant& value,
                   bool caseInsensitive, std::string& out);

class TLocateIndex {
 public:
  // The row holding `key` (canonical text), or -1. Builds the index for these fields on
  // first use.
  int Find(const std::vector<const TField*>& fields, bool caseInsensitive, const std::string& key,
           const std::vector<TDbRow>& rows);
  // rows[index] was just inserted (index == rows.size() - 1 for an append).
  void RowInserted(const std::vector<TDbRow>& rows, int index);
  // Row `index` changed from `before` to `after`.
  void RowChanged(int index, const TDbRow& before, const TDbRow& after);
  // Row `index`, which held `before`, was just removed.
  void RowDeleted(int index, const TDbRow& before);
  void Clear() { FEntries.clear(); }

  // The fields a key-field list ("a;b") resolved to, kept while the fields live; nullptr
  // when the list was not seen since the fields were made.
  const std::vector<const TField*>* KeyFields(const std::string& list) const;
  const std::vector<const TField*>& SetKeyFields(const std::string& list,
                                                 std::vector<const TField*> fields);
  // The fields are gone (the dataset closed): forget every index and every list.
  void FieldsGone() {
    FEntries.clear();
    FKeyLists.clear();
  }
  // A buffer for building look-up keys without allocating each time.
  std::string& Scratch() { return FScratch; }

 private:
  // The row positions live in one array apart from the hash: an append or delete in the
  // middle shifts every position after it, and a tight loop over ints does that for a
  // 100,000-row table in microseconds where a walk over the hash's nodes takes milliseconds.
  struct Entry {
    std::vector<const TField*> Fields;
    bool CaseInsensitive = false;
    std::unordered_map<std::string, uint32_t> Slots;  // key -> index into Row/Shared
    std::vector<int> Row;                             // -1: slot free
    // Another row holds the same key (or did: a stale true is harmless).
    std::vector<unsigned char> Shared;
    std::vector<uint32_t> Free;
  };
  static bool RowKey(const Entry& e, const TDbRow& row, std::string& out);
  static void AddKey(Entry& e, const std::string& key, int row);
  // False when the entry can no longer tell the first holder of the key.
  static bool RemoveKey(Entry& e, const std::string& key, int row);
  static void Shift(Entry& e, int from, int by);

  std::vector<Entry> FEntries;
  std::vector<std::pair<std::string, std::vector<const TField*>>> FKeyLists;
  std::string FScratch;
};

}  // namespace detail
