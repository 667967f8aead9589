// Sign-in, the signed-in user's credential, password changes and throttling, on the real
// hash (libsodium) and a real SQLite users table. The throttles read a test clock.
#include <gtest/gtest.h>

#include <utility>

#include "CoreHarness.h"
#include "core/Password.h"
#include "platform/data/SqliteConnection.h"

using coretest::TSecurityFixture;
using namespace std::chrono_literals;

namespace {

class SignInTest : public TSecurityFixture {
 protected:
  void SetUp() override {
    OpenDb();
    Sm().SetThrottleClock([this] { return Now; });
    // A host may allow shorter passwords; dave's is one.
    Sm().SetPasswordRules({.MinLength = 2});
    Db->AddUser("alice", "s3cret-Vq8kLm", "Alice A.");
    Db->AddUser("dave", "pw", "Dave D.", /*enabled=*/false);
    Db->AddUser("erin", "");  // no password set
  }
  // Past every throttle delay.
  void Later() { Now += 30s; }
  TVariant Column(const std::string& column, const std::string& user) {
    return Conn
        ->Query("SELECT \"" + column + "\" FROM zam_users WHERE UserName = ?", {TVariant(user)})
        .at(0)
        .at(0);
  }

  std::chrono::steady_clock::time_point Now{};
};

TEST(PasswordHash, HashesAreSaltedAndVerifyOnlyTheirPassword) {
  const std::string a = HashPassword("correct horse");
  const std::string b = HashPassword("correct horse");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(a.find("correct horse"), std::string::npos);
  struct Case {
    std::string Entry, Stored;
    bool Matches;
  } const cases[] = {
      {"correct horse", a, true},
      {"correct horse", b, true},
      {"Correct horse", a, false},
      {"correct horse ", a, false},
      {"", a, false},
      {"", "", true},
      {"x", "", false},
      {"legacy", "legacy", true},
      {"legacy", "Legacy", false},
      {"$argon2id$junk", "$argon2id$junk", true},  // not a readable hash: compared as text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Entry + " vs " + c.Stored.substr(0, 12));
    EXPECT_EQ(CredentialMatches(c.Entry, c.Stored), c.Matches);
  }
  EXPECT_TRUE(IsPasswordHash(a));
  EXPECT_FALSE(IsPasswordHash("$argon2id$junk"));
  EXPECT_FALSE(IsPasswordHash("s3cret-Vq8kLm"));
  EXPECT_FALSE(VerifyPassword("x", "not a hash"));
}

TEST(LoginThrottle, DelaysGrowOneFiveTenThenTwentyFiveSecondsAndSuccessResets) {
  std::chrono::steady_clock::time_point now{};
  TzamLoginThrottle t;
  t.SetClock([&] { return now; });
  const int expected[] = {1, 5, 10, 25, 25, 25};
  for (int wait : expected) {
    EXPECT_EQ(t.SecondsToWait("bob"), 0);
    t.Failed("bob");
    EXPECT_EQ(t.SecondsToWait("bob"), wait);
    now += std::chrono::milliseconds(wait * 1000 - 300);
    EXPECT_EQ(t.SecondsToWait("bob"), 1);  // 0.3 s left rounds up
    EXPECT_EQ(t.SecondsToWait("other"), 0);
    now += 300ms;
  }
  t.Succeeded("bob");
  t.Failed("bob");
  EXPECT_EQ(t.SecondsToWait("bob"), 1);
  const std::pair<int, const char*> messages[] = {
      {1, "Too many failed attempts. Try again in 1 second."},
      {2, "Too many failed attempts. Try again in 2 seconds."},
      {5, "Too many failed attempts. Try again in 5 seconds."},
      {25, "Too many failed attempts. Try again in 25 seconds."},
  };
  for (const auto& [seconds, text] : messages) EXPECT_EQ(TzamLoginThrottle::Message(seconds), text);
}

TEST_F(SignInTest, LoginAcceptsOnlyTheRightPasswordOfAnEnabledUser) {
  struct Case {
    std::string User, Password;
    TzamLoginStatus Status;
  } const cases[] = {
      {"alice", "wrong", lsInvalidCredentials},
      {"alice", "", lsInvalidCredentials},
      {"alice", "S3CRET", lsInvalidCredentials},
      {"Alice", "s3cret-Vq8kLm", lsInvalidCredentials},  // user names are exact
      {"nobody", "s3cret-Vq8kLm", lsInvalidCredentials},
      {"dave", "wrong", lsInvalidCredentials},  // disabled is told only to the right password
      {"dave", "pw", lsDisabled},
      {"erin", "", lsInvalidCredentials},  // no password set: no sign-in
      {"erin", "anything", lsInvalidCredentials},
      {"alice", "s3cret-Vq8kLm", lsSignedIn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.User + " / " + c.Password);
    Later();
    const TzamLoginResult r = Sm().Login(c.User, c.Password);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(static_cast<bool>(r), c.Status == lsSignedIn);
    EXPECT_EQ(r.Message.find(c.Password.empty() ? "\x01" : c.Password), std::string::npos);
    if (c.Status != lsSignedIn) {
      EXPECT_FALSE(Sm().SignedIn());
    }
  }
  EXPECT_EQ(Sm().CurrentUser(), "alice");
  EXPECT_TRUE(IsPasswordHash(Sm().CurrentPassword()));
  EXPECT_EQ(Sm().CurrentPassword(), Column("Password", "alice").AsString());
  EXPECT_EQ(Column("Password", "alice").AsString().find("s3cret-Vq8kLm"), std::string::npos);
}

TEST_F(SignInTest, LoginCountsTheAccessAndStampsDateAndTime) {
  ASSERT_TRUE(Sm().Login("alice", "s3cret-Vq8kLm"));
  EXPECT_EQ(Column("AccessCount", "alice").AsInteger(), 1);
  EXPECT_EQ(Column("LastAccess", "alice").AsString(), DateToStr(Date()));
  EXPECT_FALSE(Column("LastAccessTime", "alice").IsNull());
  Sm().Logout();
  EXPECT_FALSE(Sm().SignedIn());
  EXPECT_EQ(Sm().CurrentPassword(), "");
  ASSERT_TRUE(Sm().Login("alice", "s3cret-Vq8kLm"));
  EXPECT_EQ(Column("AccessCount", "alice").AsInteger(), 2);
  EXPECT_EQ(Column("AccessCount", "dave").AsInteger(), 0);
}

TEST_F(TSecurityFixture, SignInsOfOneUserAtOnceBothCount) {
  coretest::TTempDb file;
  OpenDb(file.Path());
  Db->AddUser("alice", "s3cret-Vq8kLm");
  TSqliteConnection other(nullptr);
  other.SetDatabaseName(file.Path());
  other.Open();
  // Another instance stamps the same row between this sign-in's read and its write.
  bool once = false;
  Db->Users().SetAfterEdit([&](TDataSet*) {
    if (std::exchange(once, true)) return;
    other.ExecSQL("UPDATE zam_users SET AccessCount = AccessCount + 1 WHERE UserName = 'alice'");
  });
  ASSERT_TRUE(Sm().Login("alice", "s3cret-Vq8kLm"));
  EXPECT_EQ(Count("SELECT AccessCount FROM zam_users WHERE UserName = 'alice'"), 2);
}

TEST_F(SignInTest, FailedSignInsAreThrottledPerNameWithoutAHashCheck) {
  EXPECT_EQ(Sm().Login("alice", "bad").Status, lsInvalidCredentials);
  // Within the delay even the right password is refused: no check takes place.
  TzamLoginResult r = Sm().Login("alice", "s3cret-Vq8kLm");
  EXPECT_EQ(r.Status, lsThrottled);
  EXPECT_EQ(r.RetryAfter, 1);
  EXPECT_EQ(r.Message, "Too many failed attempts. Try again in 1 second.");
  EXPECT_EQ(Column("AccessCount", "alice").AsInteger(), 0);
  EXPECT_EQ(Sm().LoginThrottle().Failures("alice"), 1);  // a refused attempt is no failure

  Now += 1s;
  EXPECT_EQ(Sm().Login("alice", "bad").Status, lsInvalidCredentials);
  r = Sm().Login("alice", "s3cret-Vq8kLm");
  EXPECT_EQ(r.RetryAfter, 5);
  EXPECT_EQ(Sm().Login("nobody", "x").Status, lsInvalidCredentials);  // another name
  Now += 5s;
  EXPECT_TRUE(Sm().Login("alice", "s3cret-Vq8kLm"));
  EXPECT_EQ(Sm().LoginThrottle().Failures("alice"), 0);
}

TEST_F(SignInTest, ModifyPasswordStoresANewHashThroughTheUsersTable) {
  try {
    Sm().ModifyPassword("x");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No user is signed in.");
  }
  ASSERT_TRUE(Sm().Login("alice", "s3cret-Vq8kLm"));
  const std::string before = Sm().CurrentPassword();
  Sm().ModifyPassword("n3w pass");
  const std::string after = Column("Password", "alice").AsString();
  EXPECT_NE(after, before);
  EXPECT_TRUE(IsPasswordHash(after));
  EXPECT_EQ(Sm().CurrentPassword(), after);
  EXPECT_TRUE(Sm().VerifyCurrentPassword("n3w pass"));
  EXPECT_FALSE(Sm().VerifyCurrentPassword("s3cret-Vq8kLm"));

  Sm().Logout();
  Later();
  EXPECT_FALSE(Sm().Login("alice", "s3cret-Vq8kLm"));
  Later();
  EXPECT_TRUE(Sm().Login("alice", "n3w pass"));
}

TEST_F(SignInTest, AnEmptyCredentialAcceptsExactlyTheEmptyEntry) {
  // erin has no password: nobody signs in as her, and only the empty entry matches it.
  EXPECT_EQ(Sm().Login("erin", "").Status, lsInvalidCredentials);
  EXPECT_TRUE(Sm().SetCurrentUser("erin"));
  EXPECT_EQ(Sm().CurrentPassword(), "");
  EXPECT_TRUE(Sm().VerifyCurrentPassword(""));
  Later();
  EXPECT_FALSE(Sm().VerifyCurrentPassword(" "));
  // An empty password is never stored as a new one, whatever the rules.
  EXPECT_THROW(Sm().ModifyPassword(""), EzamPasswordRefused);
  Later();
  EXPECT_TRUE(Sm().VerifyCurrentPassword(""));
  EXPECT_FALSE(Sm().SetCurrentUser("nobody"));
  EXPECT_EQ(Sm().CurrentUser(), "erin");
}

TEST_F(SignInTest, TheCurrentPasswordCheckIsThrottledToo) {
  ASSERT_TRUE(Sm().Login("alice", "s3cret-Vq8kLm"));
  EXPECT_FALSE(Sm().VerifyCurrentPassword("guess"));
  try {
    Sm().VerifyCurrentPassword("s3cret-Vq8kLm");
    ADD_FAILURE() << "no exception";
  } catch (const EzamThrottled& e) {
    EXPECT_EQ(e.Message(), "Too many failed attempts. Try again in 1 second.");
    EXPECT_EQ(e.Seconds(), 1);
  }
  Now += 1s;
  EXPECT_TRUE(Sm().VerifyCurrentPassword("s3cret-Vq8kLm"));
}

TEST_F(SignInTest, AClearTextPasswordPostedThroughTheUsersTableIsStoredHashed) {
  // What the user editor does: write the entered text into the password column and post.
  TDataSet& users = Db->Users();
  ASSERT_TRUE(Sm().UserBindary()->LocateKey("erin"));
  users.Edit();
  users.FieldByName("Password")->SetAsString("typed in");
  users.Post();
  const std::string stored = Column("Password", "erin").AsString();
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(VerifyPassword("typed in", stored));

  users.Append();
  users.FieldByName("UserName")->SetAsString("frank");
  users.FieldByName("Password")->SetAsString("fresh");
  users.Post();
  EXPECT_TRUE(VerifyPassword("fresh", Column("Password", "frank").AsString()));
  EXPECT_TRUE(Sm().Login("frank", "fresh"));  // the column default enables a new user

  // A clear-text column of an older table is accepted once and replaced by its hash.
  Conn->ExecSQL("UPDATE zam_users SET Password = 'legacy' WHERE UserName = 'erin'");
  EXPECT_TRUE(Sm().Login("erin", "legacy"));
  EXPECT_TRUE(VerifyPassword("legacy", Column("Password", "erin").AsString()));
}

}  // namespace
