// TStrings / TStringList: delimited text, look-up rules, sorting and attached objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/Strings.h"

namespace {

using Lines = std::vector<std::string>;

Lines Items(const TStrings& s) {
  Lines r;
  for (int i = 0; i < s.Count(); ++i) r.push_back(s.Strings(i));
  return r;
}

void Fill(TStrings& s, const Lines& lines) {
  s.Clear();
  for (const std::string& l : lines) s.Add(l);
}

TEST(StringListCommaText, WritesAndReadsBack) {
  struct Case {
    Lines items;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{"a"}, "a"},
      {{"a", "b", "c"}, "a,b,c"},
      {{""}, "\"\""},
      {{"a", "", "b"}, "a,,b"},
      {{"", ""}, ","},
      {{"two words"}, "\"two words\""},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"caf\xC3\xA9"}, "caf\xC3\xA9"},  // UTF-8 bytes need no quotes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    Fill(list, c.items);
    EXPECT_EQ(list.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(Items(back), c.items);
  }
}

TEST(StringListCommaText, ReadsLooseInput) {
  struct Case {
    const char* text;
    Lines items;
  } cases[] = {
      {"a b", {"a", "b"}},  // a space separates, as the comma does
      {"  a ,  b  ", {"a", "b"}},
      {"a,", {"a", ""}},
      {",a", {"", "a"}},
      {"\"a \"\"q\"\" b\",c", {"a \"q\" b", "c"}},
      {"\"unterminated", {"unterminated"}},
      {"\"\",x", {"", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    list.SetCommaText(c.text);
    EXPECT_EQ(Items(list), c.items);
  }
}

TEST(StringListDelimitedText, StrictDelimiterKeepsSpaces) {
  TStringList list;
  list.SetDelimiter(';');
  list.SetStrictDelimiter(true);
  list.SetDelimitedText("a b; c");
  EXPECT_EQ(Items(list), (Lines{"a b", " c"}));
  EXPECT_EQ(list.DelimitedText(), "a b; c");
  EXPECT_EQ(list.CommaText(), "\"a b\",\" c\"");  // CommaText keeps the classic rules
  EXPECT_EQ(list.Delimiter(), ';');
}

TEST(StringListText, SplitsLinesAndEndsEachWithNewline) {
  TStringList list;
  list.SetText("one\r\ntwo\nthree");
  EXPECT_EQ(Items(list), (Lines{"one", "two", "three"}));
  EXPECT_EQ(list.Text(), "one\ntwo\nthree\n");
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringListLookup, IndexOfIgnoresAsciiCaseUnlessCaseSensitive) {
  TStringList list;
  Fill(list, {"Admin", "users", "\xC3\x84rger"});  // "Ärger"
  EXPECT_EQ(list.IndexOf("ADMIN"), 0);
  EXPECT_EQ(list.IndexOf("Users"), 1);
  EXPECT_EQ(list.IndexOf("\xC3\xA4rger"), -1);  // "ärger": no folding beyond ASCII
  EXPECT_EQ(list.IndexOf("\xC3\x84RGER"), 2);
  EXPECT_EQ(list.IndexOf("Admi"), -1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("ADMIN"), -1);
  EXPECT_EQ(list.IndexOf("Admin"), 0);
}

TEST(StringListSorted, KeepsOrderAndFindsByBinarySearch) {
  TStringList list;
  Fill(list, {"pear", "Apple", "banana"});
  list.SetSorted(true);
  EXPECT_EQ(Items(list), (Lines{"Apple", "banana", "pear"}));
  EXPECT_EQ(list.Add("Cherry"), 2);
  EXPECT_EQ(Items(list), (Lines{"Apple", "banana", "Cherry", "pear"}));

  int at = -1;
  EXPECT_TRUE(list.Find("CHERRY", at));
  EXPECT_EQ(at, 2);
  EXPECT_FALSE(list.Find("blueberry", at));
  EXPECT_EQ(at, 2);  // where it would go
  EXPECT_FALSE(list.Find("zz", at));
  EXPECT_EQ(at, 4);
  EXPECT_EQ(list.IndexOf("PEAR"), 3);

  EXPECT_THROW(list.Insert(0, "x"), EListError);
  EXPECT_THROW(list.SetStrings(0, "x"), EListError);

  list.SetCaseSensitive(true);  // byte order: capitals first
  EXPECT_EQ(Items(list), (Lines{"Apple", "Cherry", "banana", "pear"}));
  EXPECT_TRUE(list.Find("banana", at));
  EXPECT_EQ(at, 2);
  EXPECT_FALSE(list.Find("BANANA", at));
}

class TCounted : public TObject {
 public:
  explicit TCounted(int* counter) : FCounter(counter) {}
  ~TCounted() override {
    if (FCounter) ++*FCounter;
  }

 private:
  int* FCounter;
};

TEST(StringListObjects, AttachedObjectsFollowTheirStrings) {
  TStringList list;
  TCounted a(nullptr), b(nullptr);
  list.AddObject("a", &a);
  list.Add("none");
  list.Insert(0, "b", &b);
  EXPECT_EQ(list.Objects(0), &b);
  EXPECT_EQ(list.Objects(1), &a);
  EXPECT_EQ(list.Objects(2), nullptr);
  EXPECT_EQ(list.IndexOfObject(&a), 1);
  list.Delete(0);
  EXPECT_EQ(list.IndexOfObject(&b), -1);
  list.SetObjects(1, &b);
  EXPECT_EQ(list.Objects(1), &b);
  for (int bad : {-1, 2}) {
    EXPECT_THROW(list.Objects(bad), EListError);
    EXPECT_THROW(list.Strings(bad), EListError);
  }
  try {
    list.Delete(5);
    ADD_FAILURE() << "deleted";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (5)");
  }
  list.Clear();  // not the owner: a and b live on the stack
}

TEST(StringListObjects, OwnsObjectsDeletesWhatLeavesTheList) {
  int deleted = 0;
  {
    TStringList list;
    list.SetOwnsObjects(true);
    list.AddObject("a", new TCounted(&deleted));
    list.AddObject("b", new TCounted(&deleted));
    list.AddObject("c", new TCounted(&deleted));
    list.AddObject("d", new TCounted(&deleted));
    list.Delete(0);
    EXPECT_EQ(deleted, 1);
    list.SetObjects(0, new TCounted(&deleted));  // replaces b's object
    EXPECT_EQ(deleted, 2);
    list.Delete(2);
    EXPECT_EQ(deleted, 3);
  }
  EXPECT_EQ(deleted, 5);  // the list's destructor took the rest
}

TEST(StringListAssign, CopiesStringsAndRefusesOtherClasses) {
  TStringList a, b;
  Fill(a, {"x", "y"});
  b.Add("old");
  b.Assign(a);
  EXPECT_TRUE(b.Equals(a));
  b.AddStrings(a);
  EXPECT_EQ(Items(b), (Lines{"x", "y", "x", "y"}));
  TPersistent other;
  try {
    b.Assign(other);
    ADD_FAILURE() << "assigned";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TPersistent to a TStringList");
  }
}

}  // namespace
