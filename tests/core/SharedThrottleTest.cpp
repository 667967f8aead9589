// Two instances on one PostgreSQL database count failed sign-ins together: each case opens
// two stores (two server processes, each its own connection) with their throttles shared
// through the database, on a schema of its own in the test cluster. Real hash, real server;
// both throttles read one test clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CoreHarness.h"
#include "core/Schema.h"
#include "core/SecurityDatabase.h"
#include "core/SharedLoginThrottle.h"
#include "platform/data/PgConnection.h"
#include "tests/support/PgCluster.h"
#include "tests/support/UniqueName.h"

using namespace std::chrono_literals;

namespace {

class SharedThrottle : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    const testsupport::TPgClusterInfo* cluster = testsupport::SharedPgCluster(&why);
    if (!cluster) GTEST_SKIP() << why;
    Schema = testsupport::UniqueName("thr_");
    Admin = new TPgConnection(&Root);
    Admin->SetConnectionString(cluster->Uri);
    Admin->SetPasswordFile(cluster->PasswordFile);
    Admin->ExecSQL("CREATE SCHEMA " + Schema);
    const std::string name = cluster->Uri +
                             (cluster->Uri.find('?') == std::string::npos ? "?" : "&") +
                             "options=-csearch_path%3D" + Schema;
    for (auto& store : Instances) {
      store = OpenSecurityStore(nullptr, name, {cluster->PasswordFile, ""});
      store->SetThrottlesShared(true);
      store->Manager().SetThrottleClock([this] { return Now(); });
    }
    A().Database().AddUser("alice", "s3cret-Vq8kLm");
  }
  void TearDown() override {
    for (auto& store : Instances) store.reset();
    if (Admin) {
      try {
        Admin->ExecSQL("SET lock_timeout = '2s'; DROP SCHEMA " + Schema + " CASCADE");
      } catch (const Exception&) {
        // Goes with the cluster.
      }
    }
  }

  TzamSecurityStore& A() { return *Instances[0]; }
  TzamSecurityStore& B() { return *Instances[1]; }
  std::chrono::steady_clock::time_point Now() const {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(Ms.load()));
  }
  void Pass(std::chrono::milliseconds d) { Ms += d.count(); }
  // The rows the throttles keep, all instances' together.
  int64_t ThrottleRows() {
    return Admin->Query("SELECT COUNT(*) FROM " + Schema + ".zam_throttle").at(0).at(0).AsInteger();
  }
  // A sign-in on a new session of the instance, as the sign-in form makes it.
  TzamLoginResult SignIn(TzamSecurityStore& instance, const std::string& user,
                         const std::string& password, const std::string& address) {
    return instance.NewDatabase()->Manager().Login(user, password, address);
  }

  TComponent Root{nullptr};
  TPgConnection* Admin = nullptr;
  std::string Schema;
  std::unique_ptr<TzamSecurityStore> Instances[2];
  // Some date of this century, in the test clock's milliseconds; only the test moves it.
  std::atomic<int64_t> Ms{1'750'000'000'000};
};

TEST_F(SharedThrottle, FailuresOnOneInstanceDelayTheNextCheckOnTheOther) {
  ASSERT_TRUE(A().ThrottlesShared());
  const std::string ip = "203.0.113.7";
  EXPECT_EQ(SignIn(A(), "alice", "wrong", ip).Status, lsInvalidCredentials);
  // The right password on the other instance, within the delay: refused unchecked.
  TzamLoginResult r = SignIn(B(), "alice", "s3cret-Vq8kLm", ip);
  EXPECT_EQ(r.Status, lsThrottled);
  EXPECT_EQ(r.RetryAfter, 1);
  Pass(1s);
  EXPECT_EQ(SignIn(B(), "alice", "wrong", ip).Status, lsInvalidCredentials);
  r = SignIn(A(), "alice", "s3cret-Vq8kLm", ip);
  EXPECT_EQ(r.RetryAfter, 5);  // the second failure in a row, wherever it was counted
  EXPECT_EQ(A().SignInThrottle().Failures("alice", ip), 2);
  EXPECT_EQ(B().SignInThrottle().Failures("alice", ip), 2);
  // Another address is a pair of its own, on either instance.
  EXPECT_EQ(SignIn(B(), "alice", "s3cret-Vq8kLm", "198.51.100.1").Status, lsSignedIn);
  // A name nobody has is throttled alike: the answer tells nothing of which names exist.
  EXPECT_EQ(SignIn(A(), "nobody", "guess", ip).Status, lsInvalidCredentials);
  EXPECT_EQ(SignIn(B(), "nobody", "guess", ip).Status, lsThrottled);
  // Success forgets the pair, on both.
  Pass(5s);
  EXPECT_EQ(SignIn(B(), "alice", "s3cret-Vq8kLm", ip).Status, lsSignedIn);
  EXPECT_EQ(A().SignInThrottle().SecondsToWait("alice", ip), 0);
  EXPECT_EQ(A().SignInThrottle().Failures("alice", ip), 0);
}

TEST_F(SharedThrottle, TheHourlyCapCountsTheFailuresOfEveryInstanceAndEveryAddress) {
  const int cap = TzamLoginThrottle::kHourlyCap;
  for (int i = 0; i < cap; ++i) {
    TzamSecurityStore& instance = i % 2 ? B() : A();
    instance.SignInThrottle().Failed("alice", "10.0.0." + std::to_string(i));
    Pass(10s);
  }
  EXPECT_EQ(A().SignInThrottle().FailuresInLastHour("alice"), cap);
  // From an address that never failed, on either instance: until the oldest failure is an
  // hour old (1000 s of the hour have passed since it).
  for (TzamSecurityStore* instance : {&A(), &B()}) {
    const TzamLoginResult r = SignIn(*instance, "alice", "s3cret-Vq8kLm", "192.0.2.1");
    EXPECT_EQ(r.Status, lsThrottled);
    EXPECT_EQ(r.RetryAfter, 3600 - 1000);
  }
  const auto listed = B().SignInThrottle().ThrottledNames();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, "alice");
  EXPECT_EQ(listed[0].second, 3600 - 1000);
  Pass(3600s - 1000s);
  EXPECT_EQ(SignIn(B(), "alice", "s3cret-Vq8kLm", "192.0.2.1").Status, lsSignedIn);
}

TEST_F(SharedThrottle, AnAdministratorsUnlockOnOneInstanceLiftsItOnBoth) {
  // Names travel as parameters: quotes and semicolons are just characters of a name.
  const std::string odd = "o'brien\"; DROP TABLE zam_throttle; --";
  for (const std::string& name : {std::string("alice"), odd}) {
    A().SignInThrottle().Failed(name, "203.0.113.7");
    A().PasswordThrottle().Failed(name);
  }
  const std::vector<std::pair<std::string, int>> both = {{"alice", 1}, {odd, 1}};
  EXPECT_EQ(B().SignInThrottle().ThrottledNames(), both);
  // As the security form's Unlock does it, on the other instance.
  TzamSecurityManager& admin = B().Manager();
  EXPECT_TRUE(admin.LoginThrottle().Unlock("alice"));
  EXPECT_TRUE(admin.PasswordThrottle().Unlock("alice"));
  EXPECT_FALSE(admin.LoginThrottle().Unlock("alice"));  // nothing held any more
  for (TzamSecurityStore* instance : {&A(), &B()}) {
    EXPECT_EQ(instance->SignInThrottle().SecondsToWait("alice", "203.0.113.7"), 0);
    EXPECT_EQ(instance->PasswordThrottle().SecondsToWait("alice"), 0);
    EXPECT_EQ(instance->SignInThrottle().FailuresInLastHour("alice"), 0);
  }
  const std::vector<std::pair<std::string, int>> rest = {{odd, 1}};
  EXPECT_EQ(A().SignInThrottle().ThrottledNames(), rest);
  EXPECT_EQ(A().PasswordThrottle().SecondsToWait(odd), 1);
  EXPECT_EQ(ThrottleRows(), 2);  // the odd name's two rows
}

TEST_F(SharedThrottle, DelaysRunOutAndRowsAnHourOldAreTrimmed) {
  TzamLoginThrottle& a = A().SignInThrottle();
  TzamLoginThrottle& b = B().SignInThrottle();
  struct TStep {
    int Failures;
    int Delay;
  } const steps[] = {{1, 1}, {2, 5}, {3, 10}, {4, 25}, {5, 25}};
  for (const TStep& s : steps) {
    (s.Failures % 2 ? a : b).Failed("alice", "203.0.113.7");
    SCOPED_TRACE(s.Failures);
    EXPECT_EQ(b.SecondsToWait("alice", "203.0.113.7"), s.Delay);
    Pass(std::chrono::seconds(s.Delay) - 1ms);
    EXPECT_EQ(a.SecondsToWait("alice", "203.0.113.7"), 1);
    Pass(1ms);
    EXPECT_EQ(a.SecondsToWait("alice", "203.0.113.7"), 0);
    EXPECT_EQ(b.Failures("alice", "203.0.113.7"), s.Failures);
  }
  Pass(30min);
  b.Failed("bob", "");
  EXPECT_EQ(ThrottleRows(), 2);
  // An hour after its last failure, alice's row holds neither delay nor cap: the next
  // failure recorded (bob's, on either instance) deletes it.
  Pass(30min);
  a.Failed("bob", "");
  EXPECT_EQ(ThrottleRows(), 1);
  EXPECT_EQ(a.Failures("alice", "203.0.113.7"), 0);
  EXPECT_EQ(b.Failures("bob", ""), 2);  // its row was in use: kept
}

TEST_F(SharedThrottle, FailuresCountedAtOnceByBothInstancesAllCount) {
  constexpr int kEach = 40;
  std::vector<std::thread> threads;
  for (TzamSecurityStore* instance : {&A(), &B()})
    threads.emplace_back([instance] {
      for (int i = 0; i < kEach; ++i) instance->SignInThrottle().Failed("alice", "203.0.113.7");
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(A().SignInThrottle().Failures("alice", "203.0.113.7"), 2 * kEach);
  EXPECT_EQ(B().SignInThrottle().FailuresInLastHour("alice"), 2 * kEach);
}

// An instance that cannot ask the database refuses the sign-in with the outage message; it
// does not check the password without the count. The count outlives the lost connection.
TEST_F(SharedThrottle, ALostConnectionRefusesTheSignInAndTheCountOutlivesIt) {
  const std::string ip = "203.0.113.7";
  EXPECT_EQ(SignIn(A(), "alice", "wrong", ip).Status, lsInvalidCredentials);
  int64_t pid = 0;
  B().Tables().WithConnectionOnly(
      [&](TDbConnection& c) { pid = c.Query("SELECT pg_backend_pid()").at(0).at(0).AsInteger(); });
  Admin->Query("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
  try {
    SignIn(B(), "alice", "s3cret-Vq8kLm", ip);
    ADD_FAILURE() << "signed in without asking the throttle";
  } catch (const EDatabaseUnavailable& e) {
    EXPECT_STREQ(e.what(), kDatabaseUnavailable);
  }
  // The next statement connects again; the failure is still counted.
  EXPECT_EQ(SignIn(B(), "alice", "s3cret-Vq8kLm", ip).Status, lsThrottled);
}

TEST(SharedThrottleSqlite, ASingleSqliteInstanceKeepsCountingInItsProcess) {
  coretest::TTempDb file;
  auto store = OpenSecurityStore(nullptr, file.Path(), {});
  store->SetThrottlesShared(true);
  EXPECT_FALSE(store->ThrottlesShared());
  store->Manager().Login("alice", "x");
  EXPECT_EQ(store->NewDatabase()->Manager().LoginThrottle().Failures("alice"), 1);
  EXPECT_THROW(TzamSharedLoginThrottle(store->Tables(), "sign-in"), EDatabaseError);
}

}  // namespace
