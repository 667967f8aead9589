// What a new password must be: long enough (in characters), no dictionary word, not the user
// name; judged by libpwquality with the installed dictionary, and applied where the core sets
// a password (seeding, ModifyPassword) and handed on from a store to its sessions.
#include <gtest/gtest.h>

#include <string>

#include "CoreHarness.h"
#include "core/Password.h"
#include "core/PasswordRules.h"
#include "core/SecurityDatabase.h"

using coretest::TSecurityFixture;

namespace {

const std::string kTwelve = "Use at least 12 characters.";

struct TRuleCase {
  const char* Label;
  TzamPasswordRules Rules;
  const char* Password;
  const char* UserName;
  std::string Problem;  // "" when accepted
};

const TRuleCase kRuleCases[] = {
    {"empty", {}, "", "alice", kTwelve},
    {"one character", {}, "a", "alice", kTwelve},
    {"eleven characters", {}, "Vq8k-Lm4-Rw", "alice", kTwelve},
    {"twelve characters", {}, "Vq8k-Lm4-Rw9", "alice", ""},
    // Counted in characters: "\xC3\xA4" is one, though two bytes.
    {"eleven characters in twelve bytes", {}, "Vq8k-Lm4-R\xC3\xA4", "alice", kTwelve},
    {"twelve characters with a letter of two bytes", {}, "Vq8k-Lm4-Rw\xC3\xA4", "alice", ""},
    {"a dictionary word", {}, "Understanding", "alice", kPasswordDictionaryWord},
    {"a dictionary word with a capital", {}, "Internationally", "alice", kPasswordDictionaryWord},
    {"a run of the alphabet", {}, "abcdefghijkl", "alice", kPasswordTooSimple},
    {"one character repeated", {}, "aaaaaaaaaaaab", "alice", kPasswordTooFewDifferent},
    {"the user name inside", {}, "alice-Qz7w-2026", "alice", kPasswordCloseToUserName},
    {"the user name in capitals", {}, "ALICE-Qz7w-2026", "alice", kPasswordCloseToUserName},
    {"the user name reversed", {}, "ecila-Qz7w-2026", "alice", kPasswordCloseToUserName},
    {"a three-letter name is not looked for", {}, "bob-Qz7w-2026", "bob", ""},
    {"no user name given", {}, "alice-Qz7w-2026", "", ""},
    {"a host's lower minimum", {.MinLength = 4}, "Qz7w", "alice", ""},
    {"below a host's lower minimum",
     {.MinLength = 4},
     "Qz7",
     "alice",
     "Use at least 4 characters."},
    {"a short password holding the name",
     {.MinLength = 4},
     "Alice",
     "alice",
     kPasswordCloseToUserName},
    {"no minimum still refuses the empty password",
     {.MinLength = 0},
     "",
     "alice",
     "Enter a password."},
    {"dictionary check off", {.RefuseDictionaryWords = false}, "Understanding", "alice", ""},
    {"user-name check off", {.RefuseUserName = false}, "alice-Qz7w-2026", "alice", ""},
};

TEST(PasswordRules, EachPasswordIsJudgedWithAMessageSayingWhatToChange) {
  for (const TRuleCase& c : kRuleCases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(ZamPasswordProblem(c.Rules, c.Password, c.UserName), c.Problem);
    if (c.Problem.empty()) {
      EXPECT_NO_THROW(ZamCheckPassword(c.Rules, c.Password, c.UserName));
    } else {
      try {
        ZamCheckPassword(c.Rules, c.Password, c.UserName);
        ADD_FAILURE() << "no exception";
      } catch (const EzamPasswordRefused& e) {
        EXPECT_EQ(e.Message(), c.Problem);
      }
    }
  }
}

TEST(PasswordRules, TheDefaultsAreTwelveCharactersAndBothChecks) {
  const TzamPasswordRules rules;
  EXPECT_EQ(rules.MinLength, 12);
  EXPECT_TRUE(rules.RefuseDictionaryWords);
  EXPECT_TRUE(rules.RefuseUserName);
  EXPECT_EQ(ZamPasswordLengthMessage(rules), kTwelve);
}

// A first start prints a made-up password once: it must pass the rules it is made for.
TEST(PasswordRules, AGeneratedPasswordMeetsTheRulesForEveryNameAndDiffersEachTime) {
  const TzamPasswordRules rules[] = {{}, {.MinLength = 24}};
  for (const TzamPasswordRules& r : rules) {
    const std::string a = ZamGeneratePassword(r, {"admin", "clerk"});
    const std::string b = ZamGeneratePassword(r, {"admin", "clerk"});
    EXPECT_EQ(a.size(), static_cast<std::size_t>(std::max(16, r.MinLength)));
    EXPECT_NE(a, b);
    for (const char* user : {"admin", "clerk"}) EXPECT_EQ(ZamPasswordProblem(r, a, user), "");
  }
}

class PasswordRulesApplied : public TSecurityFixture {
 protected:
  void SetUp() override { OpenDb(); }
  std::string Stored(const std::string& user) {
    const auto rows =
        Conn->Query("SELECT Password FROM zam_users WHERE UserName = ?", {TVariant(user)});
    return rows.empty() ? "(no row)" : rows[0][0].AsString();
  }
};

TEST_F(PasswordRulesApplied, SeedingRefusesAWeakPasswordAndAddsNobody) {
  EXPECT_EQ(Sm().PasswordRules(), TzamPasswordRules{});
  EXPECT_THROW(Db->AddUser("alice", "a"), EzamPasswordRefused);
  EXPECT_THROW(Db->AddUser("alice", "alice-Qz7w-2026"), EzamPasswordRefused);
  EXPECT_EQ(Stored("alice"), "(no row)");
  EXPECT_EQ(Db->Users().State(), dsBrowse);
  Db->AddUser("bob", "");  // no password: nothing to judge
  EXPECT_EQ(Stored("bob"), "");
  Sm().SetPasswordRules({.MinLength = 2});
  Db->AddUser("alice", "pw");
  EXPECT_TRUE(VerifyPassword("pw", Stored("alice")));
}

TEST_F(PasswordRulesApplied, ModifyPasswordRefusesAWeakOneAndKeepsTheStoredCredential) {
  Db->AddUser("alice", "Qz7w-Lm4-Rw9p");
  ASSERT_TRUE(Sm().Login("alice", "Qz7w-Lm4-Rw9p"));
  const std::string before = Stored("alice");
  for (const char* weak : {"", "a", "Understanding", "Alice-Qz7w-2026"}) {
    SCOPED_TRACE(weak);
    EXPECT_THROW(Sm().ModifyPassword(weak), EzamPasswordRefused);
    EXPECT_EQ(Stored("alice"), before);
    EXPECT_EQ(Sm().CurrentPassword(), before);
  }
  // Even a host that wants no minimum cannot store an empty password: nobody could sign in.
  Sm().SetPasswordRules({.MinLength = 0});
  EXPECT_THROW(Sm().ModifyPassword(""), EzamPasswordRefused);
  Sm().ModifyPassword("Lm4-Rw9p-Qz7w");
  EXPECT_TRUE(VerifyPassword("Lm4-Rw9p-Qz7w", Stored("alice")));
}

TEST(PasswordRulesOfAStore, EachSessionTakesTheRulesOfTheStoresManager) {
  auto* connection = new TSqliteConnection(nullptr);
  connection->SetDatabaseName(":memory:");
  TzamSecurityStore store(nullptr, connection);
  EXPECT_EQ(store.NewDatabase()->Manager().PasswordRules(), TzamPasswordRules{});
  store.Manager().SetPasswordRules({.MinLength = 8});
  const auto session = store.NewDatabase();
  EXPECT_EQ(session->Manager().PasswordRules().MinLength, 8);
  EXPECT_THROW(session->AddUser("carol", "Qz7w-Lm"), EzamPasswordRefused);
  session->AddUser("carol", "Qz7w-Lm4");
}

}  // namespace
