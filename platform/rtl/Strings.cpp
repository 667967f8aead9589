#include "platform/rtl/Strings.h"

#include <algorithm>

const TClassInfo& TStrings::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TStrings>("TStrings", &TPersistent::StaticClassInfo()).NoFactory().Build();
  return info;
}

const TClassInfo& TStringList::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TStringList>("TStringList", &TStrings::StaticClassInfo()).NoFactory().Build();
  return info;
}

bool TStrings::SameString(std::string_view a, std::string_view b) const {
  return FCaseSensitive ? a == b : SameText(a, b);
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameString(Strings(i), s)) return i;
  return -1;
}

int TStrings::AddObject(const std::string& s, TObject* obj) {
  const int at = Count();
  Insert(at, s, obj);
  return at;
}

void TStrings::AddStrings(const TStrings& other) {
  for (int i = 0; i < other.Count(); ++i) AddObject(other.Strings(i), other.Objects(i));
}

int TStrings::IndexOfObject(const TObject* obj) const {
  for (int i = 0; i < Count(); ++i)
    if (Objects(i) == obj) return i;
  return -1;
}

std::string TStrings::Text() const {
  std::string r;
  for (int i = 0; i < Count(); ++i) {
    r += Strings(i);
    r += '\n';
  }
  return r;
}

void TStrings::SetText(std::string_view text) {
  Clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    Add(std::string(text.substr(start, stop - start)));
    start = end + 1;
  }
}

std::string TStrings::JoinDelimited(char delimiter, bool strict) const {
  std::string r;
  for (int i = 0; i < Count(); ++i) {
    if (i) r += delimiter;
    const std::string& s = Strings(i);
    bool quote = s.empty() && Count() == 1;
    for (char c : s)
      if (c == delimiter || c == FQuoteChar || (static_cast<unsigned char>(c) <= ' ' && !strict) ||
          static_cast<unsigned char>(c) < ' ')
        quote = true;
    if (!quote) {
      r += s;
      continue;
    }
    r += FQuoteChar;
    for (char c : s) {
      if (c == FQuoteChar) r += FQuoteChar;
      r += c;
    }
    r += FQuoteChar;
  }
  return r;
}

void TStrings::SplitDelimited(std::string_view text, char delimiter, bool strict) {
  Clear();
  auto isSpace = [&](char c) { return !strict && static_cast<unsigned char>(c) <= ' '; };
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && isSpace(text[i])) ++i;
  while (i < n) {
    std::string item;
    if (text[i] == FQuoteChar) {
      ++i;
      while (i < n) {
        if (text[i] == FQuoteChar) {
          if (i + 1 < n && text[i + 1] == FQuoteChar) {
            item += FQuoteChar;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < n && text[i] != delimiter && !isSpace(text[i])) item += text[i++];
    }
    Add(item);
    while (i < n && isSpace(text[i])) ++i;
    if (i < n && text[i] == delimiter) {
      ++i;
      while (i < n && isSpace(text[i])) ++i;
      if (i == n) Add("");  // a trailing delimiter ends with an empty item
    }
  }
}

std::string TStrings::DelimitedText() const { return JoinDelimited(FDelimiter, FStrictDelimiter); }

void TStrings::SetDelimitedText(std::string_view text) {
  SplitDelimited(text, FDelimiter, FStrictDelimiter);
}

// CommaText always uses the classic rules, whatever Delimiter says.
std::string TStrings::CommaText() const { return JoinDelimited(',', false); }

void TStrings::SetCommaText(std::string_view text) { SplitDelimited(text, ',', false); }

void TStrings::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TStrings*>(&source);
  if (!other) AssignError(source);
  if (other == this) return;
  Clear();
  AddStrings(*other);
}

bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Strings(i) != other.Strings(i)) return false;
  return true;
}

TStringList::~TStringList() { Clear(); }

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].S;
}

void TStringList::SetStrings(int index, const std::string& s) {
  CheckIndex(index);
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  FItems[static_cast<size_t>(index)].S = s;
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].Obj;
}

void TStringList::SetObjects(int index, TObject* obj) {
  CheckIndex(index);
  Item& it = FItems[static_cast<size_t>(index)];
  if (FOwnsObjects && it.Obj != obj) delete it.Obj;
  it.Obj = obj;
}

void TStringList::Insert(int index, const std::string& s, TObject* obj) {
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count())
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  FItems.insert(FItems.begin() + index, Item{s, obj});
}

int TStringList::AddObject(const std::string& s, TObject* obj) {
  if (!FSorted) {
    FItems.push_back(Item{s, obj});
    return Count() - 1;
  }
  int at = 0;
  Find(s, at);
  FItems.insert(FItems.begin() + at, Item{s, obj});
  return at;
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  TObject* obj = FItems[static_cast<size_t>(index)].Obj;
  FItems.erase(FItems.begin() + index);
  if (FOwnsObjects) delete obj;
}

void TStringList::Clear() {
  std::vector<Item> items;
  items.swap(FItems);
  if (FOwnsObjects)
    for (Item& it : items) delete it.Obj;
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  if (CaseSensitive()) return a < b ? -1 : (a == b ? 0 : 1);
  return CompareText(a, b);
}

int TStringList::IndexOf(std::string_view s) const {
  if (!FSorted) return TStrings::IndexOf(s);
  int at = 0;
  return Find(s, at) ? at : -1;
}

bool TStringList::Find(std::string_view s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareStrings(FItems[static_cast<size_t>(mid)].S, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;  // keep going left: the first of equal strings
    }
  }
  index = lo;
  return found;
}

void TStringList::SetSorted(bool value) {
  if (value && !FSorted) Sort();
  FSorted = value;
}

void TStringList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [this](const Item& a, const Item& b) {
    return CompareStrings(a.S, b.S) < 0;
  });
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == CaseSensitive()) return;
  TStrings::SetCaseSensitive(value);
  if (FSorted) Sort();
}
