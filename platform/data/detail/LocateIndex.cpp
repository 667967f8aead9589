#include "platform/data/detail/LocateIndex.h"

#include "platform/rtl/SysUtils.h"

namespace detail {

bool AppendKeyText(const TField& field, const TVariant& value, bool caseInsensitive,
                   std::string& out) {
  return AppendKeyText(field.DataType(), field.FieldName(), value, caseInsensitive, out);
}

bool AppendKeyText(TFieldType t, const std::string& name, const TVariant& value,
                   bool caseInsensitive, std::string& out) {
  std::string text;
  char kind = 'N';
  if (!value.IsNull() && !value.IsEmpty()) {
    TVariant v;
    try {
      v = TField::ConvertTo(t, name, value);
    } catch (const Exception&) {
      return false;
    }
    kind = 'V';
    if (IsDateTimeFieldType(t))
      text = FloatToStr(v.AsDateTime().Value);
    else if (t == ftBoolean)
      text.assign(1, v.AsBoolean() ? '1' : '0');
    else if (IsIntegerFieldType(t))
      text = IntToStr(v.AsInteger());
    else if (IsFloatFieldType(t))
      text = FloatToStr(v.AsFloat());
    else
      text = v.AsString();
    if (caseInsensitive && IsTextFieldType(t)) text = LowerCase(text);
  }
  // Length-prefixed, so no text can run into the next field's.
  out += kind;
  out += IntToStr(static_cast<int64_t>(text.size()));
  out += ':';
  out += text;
  return true;
}

bool TLocateIndex::RowKey(const Entry& e, const TDbRow& row, std::string& out) {
  out.clear();
  for (const TField* f : e.Fields)
    if (!AppendKeyText(*f, row.Values[static_cast<size_t>(f->Index())], e.CaseInsensitive, out))
      return false;
  return true;
}

const std::vector<const TField*>* TLocateIndex::KeyFields(const std::string& list) const {
  for (const auto& [l, fields] : FKeyLists)
    if (l == list) return &fields;
  return nullptr;
}

const std::vector<const TField*>& TLocateIndex::SetKeyFields(const std::string& list,
                                                             std::vector<const TField*> fields) {
  // A handful of lists per dataset in practice; a caller inventing new ones forever must
  // not grow this without bound.
  if (FKeyLists.size() >= 16) FKeyLists.erase(FKeyLists.begin());
  FKeyLists.emplace_back(list, std::move(fields));
  return FKeyLists.back().second;
}

void TLocateIndex::AddKey(Entry& e, const std::string& key, int row) {
  auto it = e.Slots.find(key);
  if (it != e.Slots.end()) {
    const uint32_t slot = it->second;
    e.Shared[slot] = 1;
    if (row < e.Row[slot]) e.Row[slot] = row;
    return;
  }
  uint32_t slot;
  if (!e.Free.empty()) {
    slot = e.Free.back();
    e.Free.pop_back();
    e.Row[slot] = row;
    e.Shared[slot] = 0;
  } else {
    slot = static_cast<uint32_t>(e.Row.size());
    e.Row.push_back(row);
    e.Shared.push_back(0);
  }
  e.Slots.emplace(key, slot);
}

bool TLocateIndex::RemoveKey(Entry& e, const std::string& key, int row) {
  auto it = e.Slots.find(key);
  if (it == e.Slots.end() || e.Row[it->second] != row) return true;
  if (e.Shared[it->second]) return false;  // which row holds it next is not known here
  e.Row[it->second] = -1;
  e.Free.push_back(it->second);
  e.Slots.erase(it);
  return true;
}

void TLocateIndex::Shift(Entry& e, int from, int by) {
  for (int& r : e.Row)
    if (r >= from) r += by;  // a free slot (-1) is below every position
}

int TLocateIndex::Find(const std::vector<const TField*>& fields, bool caseInsensitive,
                       const std::string& key, const std::vector<TDbRow>& rows) {
  Entry* entry = nullptr;
  for (Entry& e : FEntries)
    if (e.Fields == fields && e.CaseInsensitive == caseInsensitive) entry = &e;
  if (!entry) {
    Entry e;
    e.Fields = fields;
    e.CaseInsensitive = caseInsensitive;
    e.Slots.reserve(rows.size());
    e.Row.reserve(rows.size());
    e.Shared.reserve(rows.size());
    std::string k;
    for (size_t i = 0; i < rows.size(); ++i)
      if (RowKey(e, rows[i], k)) AddKey(e, k, static_cast<int>(i));
    FEntries.push_back(std::move(e));
    entry = &FEntries.back();
  }
  auto it = entry->Slots.find(key);
  return it == entry->Slots.end() ? -1 : entry->Row[it->second];
}

void TLocateIndex::RowInserted(const std::vector<TDbRow>& rows, int index) {
  std::string k;
  for (Entry& e : FEntries) {
    if (index + 1 < static_cast<int>(rows.size())) Shift(e, index, 1);
    if (RowKey(e, rows[static_cast<size_t>(index)], k)) AddKey(e, k, index);
  }
}

void TLocateIndex::RowChanged(int index, const TDbRow& before, const TDbRow& after) {
  std::string was, now;
  for (size_t i = 0; i < FEntries.size();) {
    Entry& e = FEntries[i];
    const bool hadKey = RowKey(e, before, was);
    const bool hasKey = RowKey(e, after, now);
    if ((!hadKey && !hasKey) || (hadKey && hasKey && was == now)) {
      ++i;
      continue;
    }
    if (hadKey && !RemoveKey(e, was, index)) {
      FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (hasKey) AddKey(e, now, index);
    ++i;
  }
}

void TLocateIndex::RowDeleted(int index, const TDbRow& before) {
  std::string was;
  for (size_t i = 0; i < FEntries.size();) {
    Entry& e = FEntries[i];
    if (RowKey(e, before, was) && !RemoveKey(e, was, index)) {
      FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    Shift(e, index + 1, -1);
    ++i;
  }
}

}  // namespace detail
