// The session store under a flood of new sessions: anonymous sessions have their own bound
// and are the only ones evicted, and each client address may start only so many per window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/web/http/SessionStore.h"

using namespace std::chrono_literals;

namespace {

struct TFakeClock {
  std::chrono::steady_clock::time_point Now = std::chrono::steady_clock::time_point() + 1000h;
  TWebClock Fn() {
    return [this] { return Now; };
  }
};

TEST(SessionFlood, AnonymousSessionsNeverEvictASignedInOne) {
  TWebSessionConfig config;
  config.MaxSessions = 6;
  config.MaxAnonymousSessions = 3;
  config.NewSessionsPerAddress = 0;
  TWebSessionStore store(config);
  TFakeClock clock;
  store.SetClock(clock.Fn());

  auto admin = store.Create();
  ASSERT_TRUE(admin);
  ASSERT_TRUE(store.SetSignedIn(*admin, true));
  const std::string adminId = admin->Id();
  admin.reset();  // idle: no request holds it

  for (int i = 0; i < 1000; ++i) {
    clock.Now += 1ms;
    ASSERT_TRUE(store.Create()) << i;
    EXPECT_LE(store.AnonymousCount(), 3u);
  }
  EXPECT_TRUE(store.Find(adminId));
  EXPECT_EQ(store.Count(), 4u);
}

TEST(SessionFlood, WhenOnlySignedInSessionsAreLeftANewOneIsRefused) {
  TWebSessionConfig config;
  config.MaxSessions = 3;
  config.MaxAnonymousSessions = 3;
  config.NewSessionsPerAddress = 0;
  TWebSessionStore store(config);
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    auto s = store.Create();
    ASSERT_TRUE(s);
    store.SetSignedIn(*s, true);
    ids.push_back(s->Id());
  }
  TNewSession refused = store.CreateFor("198.51.100.4");
  EXPECT_FALSE(refused.Session);
  EXPECT_EQ(refused.Refusal, TSessionRefusal::Full);
  for (const auto& id : ids) EXPECT_TRUE(store.Find(id));

  // Signed out, a session is anonymous again and may make room.
  auto first = store.Find(ids[0]);
  ASSERT_TRUE(store.SetSignedIn(*first, false));
  first.reset();
  EXPECT_TRUE(store.Create());
  EXPECT_FALSE(store.Find(ids[0]));
  EXPECT_TRUE(store.Find(ids[1]));
  EXPECT_TRUE(store.Find(ids[2]));
}

TEST(SessionFlood, NewSessionsPerAddressAreLimitedWithinTheWindow) {
  TWebSessionConfig config;
  config.NewSessionsPerAddress = 3;
  config.NewSessionWindow = 10s;
  TWebSessionStore store(config);
  TFakeClock clock;
  store.SetClock(clock.Fn());

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.CreateFor("198.51.100.4").Session) << i;
  TNewSession refused = store.CreateFor("198.51.100.4");
  EXPECT_FALSE(refused.Session);
  EXPECT_EQ(refused.Refusal, TSessionRefusal::TooManyFromAddress);
  EXPECT_GE(refused.RetryAfter, 1s);
  EXPECT_LE(refused.RetryAfter, 20s);
  EXPECT_EQ(store.Count(), 3u);  // a refusal makes no session

  // Another address has its own allowance; an empty one (no address known) is not limited.
  EXPECT_TRUE(store.CreateFor("198.51.100.5").Session);
  EXPECT_TRUE(store.Create());

  // Once the time it was told has passed, the address may start one again.
  clock.Now += refused.RetryAfter;
  EXPECT_TRUE(store.CreateFor("198.51.100.4").Session);
  clock.Now += 30s;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(store.CreateFor("198.51.100.4").Session) << i;
  EXPECT_FALSE(store.CreateFor("198.51.100.4").Session);
}

TEST(SessionFlood, AnIpv6ClientCountsByItsSlash64) {
  TWebSessionConfig config;
  config.NewSessionsPerAddress = 2;
  TWebSessionStore store(config);
  EXPECT_TRUE(store.CreateFor("2001:db8::1").Session);
  EXPECT_TRUE(store.CreateFor("2001:db8::ffff:2").Session);
  EXPECT_EQ(store.CreateFor("2001:db8::3").Refusal, TSessionRefusal::TooManyFromAddress);
  EXPECT_TRUE(store.CreateFor("2001:db8:0:1::1").Session);  // another /64
  // An IPv4-mapped address is the IPv4 client.
  EXPECT_TRUE(store.CreateFor("192.0.2.7").Session);
  EXPECT_TRUE(store.CreateFor("::ffff:192.0.2.7").Session);
  EXPECT_EQ(store.CreateFor("192.0.2.7").Refusal, TSessionRefusal::TooManyFromAddress);
}

}  // namespace
