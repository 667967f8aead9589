// Which user, group and permission names are stored: everything a person can read as a name
// is kept byte for byte, a name that is blank or holds a control character is refused before
// the post, on every way of writing the three tables (seeding, the datasets, policies).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CoreHarness.h"
#include "core/NameRules.h"
#include "core/Password.h"

using coretest::TSecurityFixture;
using namespace std::string_literals;

namespace {

struct TKind {
  const char* Label;
  TzamNameKind Kind;
  const char* Table;
  const char* Column;
};

const TKind kKinds[] = {
    {"user", TzamNameKind::User, "zam_users", "UserName"},
    {"group", TzamNameKind::Group, "zam_groups", "GroupName"},
    {"permission", TzamNameKind::Permission, "zam_permissions", "PermissionName"},
};

enum TWhy { wBlank, wControl };

struct TRefused {
  const char* Label;
  std::string Name;
  TWhy Why;
};

const std::vector<TRefused> kRefused = {
    {"empty", "", wBlank},
    {"one space", " ", wBlank},
    {"only spaces", "    ", wBlank},
    {"a NUL inside", "ad\0min"s, wControl},
    {"only a NUL", "\0"s, wControl},
    {"a leading tab", "\tadmin", wControl},
    {"a line break", "ad\nmin", wControl},
    {"a carriage return", "admin\r", wControl},
    {"an escape", "\x1b[31madmin", wControl},
    {"DEL", "admin\x7f", wControl},
    {"a C1 control (NEL)", "ad\xC2\x85min", wControl},
    {"spaces and a tab", "  \t ", wControl},
};

const std::vector<std::string> kAccepted = {
    "<b>admin</b><script>alert(1)</script>",
    "O'Brien \"Bob\" & co",
    "Zo\xC3\xAB M\xC3\xBCller",              // Latin letters with marks
    "\xE7\xAE\xA1\xE7\x90\x86\xE8\x80\x85",  // CJK
    "\xF0\x9F\x94\x91 keys",                 // outside the BMP
    " leading and trailing ",
    "\xC2\xA0",       // a no-break space: a character, not a control
    "\xC2\xA9 2024",  // U+00A9 shares its lead byte with the C1 controls
    "x",
};

std::string Expected(const TKind& k, TWhy why) {
  return std::string("A ") + k.Label + " name must " +
         (why == wBlank ? "not be empty or only spaces." : "not contain control characters.");
}

class NameRules : public TSecurityFixture {
 protected:
  void SetUp() override { OpenDb(); }

  // The host's seeding call for that kind of name.
  void Seed(const TKind& k, const std::string& name) {
    switch (k.Kind) {
      case TzamNameKind::User:
        return Db->AddUser(name, "");
      case TzamNameKind::Group:
        return Db->AddGroup(name);
      case TzamNameKind::Permission:
        return Db->AddPermission(name);
    }
  }
  TDataSet& Table(const TKind& k) {
    switch (k.Kind) {
      case TzamNameKind::User:
        return Db->Users();
      case TzamNameKind::Group:
        return Db->Groups();
      case TzamNameKind::Permission:
        break;
    }
    return Db->Permissions();
  }
  int64_t Rows(const TKind& k) { return Count(std::string("SELECT COUNT(*) FROM ") + k.Table); }
  int64_t Stored(const TKind& k, const std::string& name) {
    return Conn
        ->Query(std::string("SELECT COUNT(*) FROM ") + k.Table + " WHERE \"" + k.Column + "\" = ?",
                {TVariant(name)})
        .at(0)
        .at(0)
        .AsInteger();
  }
  // The message of what f raised, "" when it raised nothing.
  static std::string Raised(const std::function<void()>& f) {
    try {
      f();
    } catch (const EDatabaseError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(NameRules, TheSeedingCallsRefuseBlankNamesAndControlCharacters) {
  for (const TKind& k : kKinds)
    for (const TRefused& c : kRefused) {
      SCOPED_TRACE(std::string(k.Label) + ": " + c.Label);
      const int64_t before = Rows(k);
      const int64_t audit = Count("SELECT COUNT(*) FROM zam_audit");
      EXPECT_EQ(Raised([&] { Seed(k, c.Name); }), Expected(k, c.Why));
      EXPECT_EQ(ZamNameProblem(k.Kind, c.Name), Expected(k, c.Why));
      EXPECT_EQ(Rows(k), before);
      EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_audit"), audit);
      EXPECT_EQ(Table(k).State(), dsBrowse);
    }
}

TEST_F(NameRules, EverythingElseIsStoredAndReadBackExactly) {
  for (const TKind& k : kKinds)
    for (const std::string& name : kAccepted) {
      SCOPED_TRACE(std::string(k.Label) + ": " + name);
      EXPECT_EQ(ZamNameProblem(k.Kind, name), "");
      ASSERT_EQ(Raised([&] { Seed(k, name); }), "");
      EXPECT_EQ(Stored(k, name), 1);
      TDataSet& t = Table(k);
      ASSERT_TRUE(t.Locate(k.Column, TVariant(name), {}));
      EXPECT_EQ(t.FieldByName(k.Column)->AsString(), name);
    }
}

TEST_F(NameRules, APostThroughTheDatasetIsRefusedAndStaysInItsModeToBeCorrected) {
  for (const TKind& k : kKinds) {
    SCOPED_TRACE(k.Label);
    TDataSet& t = Table(k);
    // A new record, as the security form's Add leaves it for the editor.
    t.Append();
    t.FieldByName(k.Column)->SetAsString("   ");
    EXPECT_EQ(Raised([&] { t.Post(); }), Expected(k, wBlank));
    EXPECT_EQ(t.State(), dsInsert);
    t.FieldByName(k.Column)->SetAsString("fresh");
    t.Post();
    EXPECT_EQ(Stored(k, "fresh"), 1);

    // A rename of a stored record.
    ASSERT_TRUE(t.Locate(k.Column, TVariant("fresh"), {}));
    t.Edit();
    t.FieldByName(k.Column)->SetAsString("fre\0sh"s);
    EXPECT_EQ(Raised([&] { t.Post(); }), Expected(k, wControl));
    EXPECT_EQ(t.State(), dsEdit);
    t.Cancel();
    EXPECT_EQ(Stored(k, "fresh"), 1);
    EXPECT_EQ(Stored(k, "fre\0sh"s), 0);
  }
}

TEST_F(NameRules, APolicyWithABlankNameIsNotRegistered) {
  TzamPermissionBindary& p = *Sm().PermissionBindary();
  EXPECT_EQ(Raised([&] { p.RegisterPolicy(" ", "btSave", "frmOrders", ptEnableDisable); }),
            "A permission name must not be empty or only spaces.");
  EXPECT_EQ(Db->Permissions().State(), dsBrowse);
  EXPECT_EQ(Rows(kKinds[2]), 0);
  p.RegisterPolicy("Save <orders>", "btSave", "frmOrders", ptEnableDisable);
  ASSERT_EQ(p.ReadPolicies("frmOrders").size(), 1u);
  EXPECT_EQ(p.ReadPolicies("frmOrders")[0].Name, "Save <orders>");
}

TEST_F(NameRules, ARecordStoredEarlierWithSuchANameCanStillBeUsedAndEdited) {
  // Written before names were checked (or by another program).
  Conn->ExecSQL(
      "INSERT INTO zam_users (UserName, FullName, Password, AccessCount, Enabled) "
      "VALUES (?, 'Old', ?, 0, 1)",
      {TVariant("  "), TVariant(HashPassword("pw"))});
  Conn->ExecSQL("INSERT INTO zam_groups (GroupName, Description) VALUES (?, 'old')",
                {TVariant("tab\there")});
  TDataSet& users = Db->Users();
  users.First();
  // Sign-in stamps the record without its name changing.
  ASSERT_TRUE(Sm().Login("  ", "pw"));
  EXPECT_EQ(Count("SELECT AccessCount FROM zam_users WHERE UserName = '  '"), 1);
  // So does an edit of another column.
  TDataSet& groups = Db->Groups();
  groups.First();
  ASSERT_TRUE(groups.Locate("GroupName", TVariant("tab\there"), {}));
  groups.Edit();
  groups.FieldByName("Description")->SetAsString("still here");
  groups.Post();
  EXPECT_EQ(Text("SELECT Description FROM zam_groups WHERE GroupName = 'tab\there'"), "still here");
  // Renaming it to another such name is refused; to a proper one it goes through.
  groups.Edit();
  groups.FieldByName("GroupName")->SetAsString("tab\tthere");
  EXPECT_EQ(Raised([&] { groups.Post(); }), Expected(kKinds[1], wControl));
  groups.FieldByName("GroupName")->SetAsString("tabs");
  groups.Post();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_groups WHERE GroupName = 'tabs'"), 1);
}

}  // namespace
