// What a refused sign-in gives away, and whom a throttle keeps out: every refusal makes the
// same one hash check and says the same thing, and failures from one address do not lock the
// name's owner out elsewhere, while many addresses together meet an hourly cap. Real hash,
// real SQLite; the throttles read a test clock.
#include <gtest/gtest.h>

#include <string>

#include "CoreHarness.h"
#include "core/Password.h"
#include "platform/data/SqliteConnection.h"

using coretest::TSecurityFixture;
using namespace std::chrono_literals;

namespace {

class SignInRefusal : public TSecurityFixture {
 protected:
  void SetUp() override {
    OpenDb();
    Sm().SetThrottleClock([this] { return Now; });
    Db->AddUser("alice", "s3cret-Vq8kLm", "Alice A.");
    Db->AddUser("erin", "");  // no password set
    Db->AddUser("lucy", "");
    // A host's older table may still hold a clear-text password.
    Conn->ExecSQL("UPDATE zam_users SET Password = 'legacy' WHERE UserName = 'lucy'");
  }

  // One attempt, past every delay of the last one: the hash checks it made and its answer.
  struct TOutcome {
    std::uint64_t Checks;
    TzamLoginResult Result;
  };
  TOutcome Attempt(const std::string& user, const std::string& password,
                   const std::string& address = {}) {
    Now += 1h;
    const std::uint64_t before = PasswordVerifications();
    TzamLoginResult r = Sm().Login(user, password, address);
    return {PasswordVerifications() - before, r};
  }

  std::chrono::steady_clock::time_point Now{};
};

TEST_F(SignInRefusal, EveryRefusalMakesOneHashCheckAndGivesTheSameAnswer) {
  struct TCase {
    const char* User;
    const char* Password;
  } const cases[] = {
      {"alice", ""},
      {"alice", "wrong"},
      {"alice", "S3CRET"},
      {"nobody", ""},
      {"nobody", "s3cret-Vq8kLm"},
      {"erin", ""},
      {"erin", "x"},
      {"lucy", ""},
      {"lucy", "Legacy"},
      {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.User) + " / \"" + c.Password + "\"");
    const TOutcome o = Attempt(c.User, c.Password);
    EXPECT_EQ(o.Checks, 1u);
    EXPECT_EQ(o.Result.Status, lsInvalidCredentials);
    EXPECT_EQ(o.Result.Message, "Invalid user name or password.");
    EXPECT_EQ(o.Result.RetryAfter, 0);
    EXPECT_FALSE(Sm().SignedIn());
  }
  // A right password costs the same check; the clear-text one is replaced by its hash.
  EXPECT_EQ(Attempt("alice", "s3cret-Vq8kLm").Checks, 1u);
  EXPECT_EQ(Sm().CurrentUser(), "alice");
  EXPECT_EQ(Attempt("lucy", "legacy").Checks, 1u);
  EXPECT_EQ(Sm().CurrentUser(), "lucy");
  EXPECT_TRUE(IsPasswordHash(Text("SELECT Password FROM zam_users WHERE UserName = 'lucy'")));
}

TEST_F(SignInRefusal, AKnownAndAnUnknownNameAreThrottledAlike) {
  for (const char* user : {"alice", "nobody"}) {
    SCOPED_TRACE(user);
    Now += 1h;
    EXPECT_EQ(Sm().Login(user, "", "192.0.2.7").Status, lsInvalidCredentials);
    const std::uint64_t before = PasswordVerifications();
    const TzamLoginResult r = Sm().Login(user, "", "192.0.2.7");
    EXPECT_EQ(PasswordVerifications(), before);  // refused without a check
    EXPECT_EQ(r.Status, lsThrottled);
    EXPECT_EQ(r.Message, "Too many failed attempts. Try again in 1 second.");
  }
}

TEST_F(SignInRefusal, FailuresFromOneAddressDoNotKeepTheOwnerOutElsewhere) {
  // Someone fails for alice every 25 s from one address...
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Sm().Login("alice", "guess", "203.0.113.9").Status, lsInvalidCredentials);
    Now += 25s;
  }
  EXPECT_EQ(Sm().Login("alice", "guess", "203.0.113.9").Status, lsInvalidCredentials);
  // ...and is held off there, the right password included...
  TzamLoginResult r = Sm().Login("alice", "s3cret-Vq8kLm", "203.0.113.9");
  EXPECT_EQ(r.Status, lsThrottled);
  EXPECT_EQ(r.RetryAfter, 25);
  // ...while alice signs in from her own address.
  EXPECT_TRUE(Sm().Login("alice", "s3cret-Vq8kLm", "198.51.100.4"));
  // Her success forgets only her own address's failures.
  EXPECT_EQ(Sm().LoginThrottle().Failures("alice", "203.0.113.9"), 9);
  EXPECT_EQ(Sm().Login("alice", "s3cret-Vq8kLm", "203.0.113.9").Status, lsThrottled);
  // Callers that know no address share one delay per name, apart from the addressed ones.
  EXPECT_EQ(Sm().Login("alice", "guess").Status, lsInvalidCredentials);
  EXPECT_EQ(Sm().Login("alice", "s3cret-Vq8kLm").Status, lsThrottled);
  EXPECT_TRUE(Sm().Login("alice", "s3cret-Vq8kLm", "198.51.100.4"));
}

TEST_F(SignInRefusal, ManyAddressesTogetherMeetTheHourlyCapOfTheName) {
  const int cap = TzamLoginThrottle::kHourlyCap;
  TzamLoginThrottle& throttle = Sm().LoginThrottle();
  // One failure from each of cap addresses, 30 s apart, so that no single address is held
  // off for long; the last ones go through Login, the others (to spare the hashing) straight
  // to the throttle, as Login reports them.
  for (int i = 0; i < cap; ++i) {
    const std::string address = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    if (i < cap - 3)
      throttle.Failed("alice", address);
    else
      EXPECT_EQ(Sm().Login("alice", "guess", address).Status, lsInvalidCredentials) << i;
    Now += 30s;
  }
  // The first failure was 50 minutes ago: 10 minutes are left, from every address, for the
  // right password too, without a check.
  EXPECT_EQ(throttle.FailuresInLastHour("alice"), cap);
  const std::uint64_t before = PasswordVerifications();
  TzamLoginResult r = Sm().Login("alice", "s3cret-Vq8kLm", "198.51.100.4");
  EXPECT_EQ(PasswordVerifications(), before);
  EXPECT_EQ(r.Status, lsThrottled);
  EXPECT_EQ(r.RetryAfter, 600);
  EXPECT_EQ(r.Message, "Too many failed attempts. Try again in 600 seconds.");
  EXPECT_EQ(Sm().Login("alice", "guess", "10.9.9.9").Status, lsThrottled);
  EXPECT_EQ(throttle.FailuresInLastHour("alice"), cap);  // refusals are not failures
  // Another name is not touched by alice's cap.
  EXPECT_EQ(Sm().Login("erin", "guess", "10.9.9.9").Status, lsInvalidCredentials);

  // Once the oldest failure is an hour old, the count has dropped below the cap and the
  // right password signs in.
  Now += 600s;
  EXPECT_EQ(throttle.FailuresInLastHour("alice"), cap - 1);
  EXPECT_TRUE(Sm().Login("alice", "s3cret-Vq8kLm", "198.51.100.4"));
  // Signing in does not give whoever is guessing a fresh allowance: one more failure and the
  // name is capped again.
  EXPECT_EQ(throttle.FailuresInLastHour("alice"), cap - 1);
  EXPECT_EQ(Sm().Login("alice", "guess", "10.9.9.8").Status, lsInvalidCredentials);
  r = Sm().Login("alice", "s3cret-Vq8kLm", "198.51.100.5");
  EXPECT_EQ(r.Status, lsThrottled);
  EXPECT_EQ(r.RetryAfter, 30);  // until the next oldest failure is an hour old
}

TEST(LoginThrottlePairs, PairsCountApartAndTheCapCoversEveryAddressOfAName) {
  std::chrono::steady_clock::time_point now{};
  TzamLoginThrottle t;
  t.SetClock([&] { return now; });
  t.Failed("bob", "a");
  t.Failed("bob", "a");
  EXPECT_EQ(t.SecondsToWait("bob", "a"), 5);
  EXPECT_EQ(t.SecondsToWait("bob", "b"), 0);
  EXPECT_EQ(t.SecondsToWait("bob"), 0);
  EXPECT_EQ(t.SecondsToWait("a", "bob"), 0);  // the pair, not the two texts run together
  t.Succeeded("bob", "b");
  EXPECT_EQ(t.Failures("bob", "a"), 2);
  t.Succeeded("bob", "a");
  EXPECT_EQ(t.SecondsToWait("bob", "a"), 0);
  EXPECT_EQ(t.FailuresInLastHour("bob"), 2);

  // Invented names are capped as real ones are: the throttle does not know which exist.
  for (int i = 0; i < TzamLoginThrottle::kHourlyCap; ++i)
    t.Failed("no such user", std::to_string(i));
  EXPECT_EQ(t.SecondsToWait("no such user", "fresh"), 3600);
  EXPECT_EQ(t.SecondsToWait("bob", "fresh"), 0);
  now += 3599s;
  EXPECT_EQ(t.SecondsToWait("no such user", "fresh"), 1);
  now += 1s;
  EXPECT_EQ(t.SecondsToWait("no such user", "fresh"), 0);
  EXPECT_EQ(t.FailuresInLastHour("no such user"), 0);
}

TEST(LoginThrottlePairs, ThrottledNamesListsEveryRefusedNameAndUnlockForgetsAllOfIt) {
  std::chrono::steady_clock::time_point now{};
  TzamLoginThrottle t;
  t.SetClock([&] { return now; });
  t.Failed("bob", "a");
  t.Failed("bob", "a");
  t.Failed("bob", "b");
  t.Failed("ann", "a");
  for (int i = 0; i < TzamLoginThrottle::kHourlyCap; ++i) t.Failed("eve", std::to_string(i));
  using TList = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(t.ThrottledNames(), (TList{{"ann", 1}, {"bob", 5}, {"eve", 3600}}));
  now += 2s;
  EXPECT_EQ(t.ThrottledNames(), (TList{{"bob", 3}, {"eve", 3598}}));

  EXPECT_TRUE(t.Unlock("eve"));  // the hourly cap too
  EXPECT_EQ(t.SecondsToWait("eve", "fresh"), 0);
  EXPECT_EQ(t.FailuresInLastHour("eve"), 0);
  EXPECT_TRUE(t.Unlock("bob"));
  EXPECT_EQ(t.SecondsToWait("bob", "a"), 0);
  EXPECT_EQ(t.Failures("bob", "b"), 0);
  EXPECT_TRUE(t.ThrottledNames().empty());
  EXPECT_FALSE(t.Unlock("nobody"));
}

}  // namespace
