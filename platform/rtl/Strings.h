// TStrings / TStringList: an ordered list of strings, each with an attached object pointer
// that the list does not own (unless OwnsObjects is set).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"

class TStrings : public TPersistent {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  virtual int Count() const = 0;
  // Index access raises EListError "List index out of bounds (N)".
  virtual const std::string& Strings(int index) const = 0;
  virtual void SetStrings(int index, const std::string& s) = 0;
  virtual TObject* Objects(int index) const = 0;
  virtual void SetObjects(int index, TObject* obj) = 0;
  virtual void Insert(int index, const std::string& s, TObject* obj = nullptr) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  // Position of the first equal string (ASCII case ignored unless CaseSensitive), or -1.
  virtual int IndexOf(std::string_view s) const;

  int Add(const std::string& s) { return AddObject(s, nullptr); }
  virtual int AddObject(const std::string& s, TObject* obj);
  void AddStrings(const TStrings& other);
  int IndexOfObject(const TObject* obj) const;

  bool CaseSensitive() const { return FCaseSensitive; }
  virtual void SetCaseSensitive(bool value) { FCaseSensitive = value; }

  // Lines, each followed by "\n" when read; "\r\n" and "\n" both split when written.
  std::string Text() const;
  void SetText(std::string_view text);
  // Items separated by Delimiter; an item holding the delimiter, a quote, a space or a control
  // character is quoted with QuoteChar (quotes doubled). Reading splits on the delimiter and,
  // unless StrictDelimiter, on spaces outside quotes too.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  std::string CommaText() const;  // DelimitedText with ',' and '"', not strict
  void SetCommaText(std::string_view text);
  char Delimiter() const { return FDelimiter; }
  void SetDelimiter(char c) { FDelimiter = c; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool v) { FStrictDelimiter = v; }

  void Assign(const TPersistent& source) override;
  bool Equals(const TStrings& other) const;  // same strings in the same order

 protected:
  bool SameString(std::string_view a, std::string_view b) const;

 private:
  // The delimited forms with explicit rules, so CommaText need not touch the list's own.
  std::string JoinDelimited(char delimiter, bool strict) const;
  void SplitDelimited(std::string_view text, char delimiter, bool strict);

  bool FCaseSensitive = false;
  bool FStrictDelimiter = false;
  char FDelimiter = ',';
  char FQuoteChar = '"';
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  ~TStringList() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  int Count() const override { return static_cast<int>(FItems.size()); }
  const std::string& Strings(int index) const override;
  void SetStrings(int index, const std::string& s) override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* obj) override;
  void Insert(int index, const std::string& s, TObject* obj = nullptr) override;
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(std::string_view s) const override;
  int AddObject(const std::string& s, TObject* obj) override;

  // A sorted list keeps its strings in CompareText (or byte, when CaseSensitive) order; Add
  // then inserts in place and Insert raises EListError "Operation not allowed on sorted list".
  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  void Sort();
  // A sorted list re-sorts, since the order depends on whether case counts.
  void SetCaseSensitive(bool value) override;
  // Binary search in a sorted list: true and the position, or false and where it would go.
  bool Find(std::string_view s, int& index) const;

  // When set, the list deletes the attached objects it holds as they leave it.
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool value) { FOwnsObjects = value; }

 private:
  struct Item {
    std::string S;
    TObject* Obj = nullptr;
  };
  void CheckIndex(int index) const;
  int CompareStrings(std::string_view a, std::string_view b) const;

  std::vector<Item> FItems;
  bool FSorted = false;
  bool FOwnsObjects = false;
};
