// Sessions with a clock the tests move.

#include "platform/web/http/SessionStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct TManualClock {
  std::chrono::steady_clock::time_point Now = std::chrono::steady_clock::time_point() + 1000h;
  TWebClock Fn() {
    return [this] { return Now; };
  }
};

struct TCounterState : TSessionState {
  explicit TCounterState(int* alive) : Alive(alive) { ++*Alive; }
  ~TCounterState() override { --*Alive; }
  int* Alive;
  int Value = 0;
};

struct SessionStoreTest : testing::Test {
  TWebSessionStore& MakeStore(TWebSessionConfig config = {}) {
    Store = std::make_unique<TWebSessionStore>(config);
    Store->SetClock(Clock.Fn());
    return *Store;
  }
  TManualClock Clock;
  std::unique_ptr<TWebSessionStore> Store;
};

bool IsBase64Url(const std::string& s) {
  return s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string::npos;
}

TEST_F(SessionStoreTest, CreatedSessionsHaveDistinctRandomIdsAndTokens) {
  auto& store = MakeStore();
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto s = store.Create();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Id().size(), 22u);  // 128 bits in base64url
    EXPECT_EQ(s->CsrfToken().size(), 22u);
    EXPECT_TRUE(IsBase64Url(s->Id()));
    EXPECT_NE(s->Id(), s->CsrfToken());
    EXPECT_TRUE(seen.insert(s->Id()).second);
    EXPECT_TRUE(seen.insert(s->CsrfToken()).second);
  }
  EXPECT_EQ(store.Count(), 200u);
}

TEST_F(SessionStoreTest, FindRemoveAndUnknownIds) {
  auto& store = MakeStore();
  auto s = store.Create();
  EXPECT_EQ(store.Find(s->Id()), s);
  for (const std::string& unknown :
       std::vector<std::string>{"", "nope", s->Id().substr(1), s->CsrfToken()})
    EXPECT_EQ(store.Find(unknown), nullptr) << unknown;
  store.Remove(s->Id());
  EXPECT_EQ(store.Find(s->Id()), nullptr);
  EXPECT_EQ(store.Count(), 0u);
  store.Remove("nope");  // harmless
}

TEST_F(SessionStoreTest, RenewGivesANewIdAndTokenAndKeepsTheState) {
  auto& store = MakeStore();
  int alive = 0;
  auto s = store.Create();
  s->SetState(std::make_unique<TCounterState>(&alive));
  s->StateAs<TCounterState>()->Value = 7;
  const std::string oldId = s->Id(), token = s->CsrfToken();
  ASSERT_TRUE(store.Renew(*s));
  EXPECT_NE(s->Id(), oldId);
  EXPECT_EQ(store.Find(oldId), nullptr);
  auto again = store.Find(s->Id());
  ASSERT_EQ(again, s);
  EXPECT_EQ(again->StateAs<TCounterState>()->Value, 7);
  EXPECT_NE(again->CsrfToken(), token);
  EXPECT_EQ(again->CsrfToken().size(), token.size());
  EXPECT_EQ(alive, 1);

  store.Remove(s->Id());
  EXPECT_FALSE(store.Renew(*s)) << "a removed session must not come back";
  EXPECT_EQ(store.Count(), 0u);
}

TEST_F(SessionStoreTest, IdleExpiryCountsFromTheLastUse) {
  TWebSessionConfig config;
  config.IdleTimeout = 30min;
  auto& store = MakeStore(config);
  auto s = store.Create();
  const std::string id = s->Id();
  s.reset();
  Clock.Now += 29min;
  ASSERT_TRUE(store.Find(id));  // a use: the idle time starts again
  Clock.Now += 29min;
  ASSERT_TRUE(store.Find(id));
  Clock.Now += 30min;
  EXPECT_EQ(store.Find(id), nullptr);
  EXPECT_EQ(store.Count(), 0u);
}

TEST_F(SessionStoreTest, AbsoluteExpiryEndsEvenABusySession) {
  TWebSessionConfig config;
  config.IdleTimeout = 30min;
  config.AbsoluteTimeout = 12h;
  auto& store = MakeStore(config);
  const std::string id = store.Create()->Id();
  for (int i = 0; i < 12 * 3 - 1; ++i) {
    Clock.Now += 20min;
    ASSERT_TRUE(store.Find(id)) << i;
  }
  Clock.Now += 20min;  // 12 h after creation
  EXPECT_EQ(store.Find(id), nullptr);
}

TEST_F(SessionStoreTest, ExpiredSessionsGoWithoutBeingAskedFor) {
  int alive = 0;
  auto& store = MakeStore();
  for (int i = 0; i < 40; ++i) store.Create()->SetState(std::make_unique<TCounterState>(&alive));
  EXPECT_EQ(alive, 40);
  Clock.Now += 31min;
  // Other traffic drops a few at a time; a sweep drops the rest.
  auto fresh = store.Create();
  EXPECT_LT(store.Count(), 41u);
  store.Sweep();
  EXPECT_EQ(store.Count(), 1u);
  EXPECT_EQ(alive, 0);
}

TEST_F(SessionStoreTest, BoundEvictsTheLeastRecentlyUsedIdleSession) {
  TWebSessionConfig config;
  config.MaxSessions = 3;
  auto& store = MakeStore(config);
  std::string a = store.Create()->Id();
  Clock.Now += 1s;
  std::string b = store.Create()->Id();
  Clock.Now += 1s;
  std::string c = store.Create()->Id();
  Clock.Now += 1s;
  ASSERT_TRUE(store.Find(a));  // a is now the most recent; b the least
  auto d = store.Create();
  ASSERT_TRUE(d);
  EXPECT_EQ(store.Count(), 3u);
  EXPECT_EQ(store.Find(b), nullptr);
  EXPECT_TRUE(store.Find(a));
  EXPECT_TRUE(store.Find(c));
}

TEST_F(SessionStoreTest, BoundNeverEvictsASessionInUseAndRefusesWhenAllAre) {
  TWebSessionConfig config;
  config.MaxSessions = 2;
  auto& store = MakeStore(config);
  auto held1 = store.Create();  // a request holds each
  auto held2 = store.Create();
  EXPECT_EQ(store.Create(), nullptr);
  EXPECT_EQ(store.Count(), 2u);
  EXPECT_TRUE(store.Find(held1->Id()));
  const std::string id2 = held2->Id();
  held2.reset();  // that request ended
  auto next = store.Create();
  ASSERT_TRUE(next);
  EXPECT_EQ(store.Find(id2), nullptr);
  EXPECT_TRUE(store.Find(held1->Id()));
}

TEST_F(SessionStoreTest, CookieIsHttpOnlyStrictAndSecureOverHttps) {
  TWebSessionConfig config;
  config.CookieName = "appsid";
  auto& store = MakeStore(config);
  auto s = store.Create();
  for (bool https : {false, true}) {
    THttpRequest req;
    req.SetHttps(https);
    THttpResponse res;
    store.SetCookie(*s, req, res);
    std::string expected = "appsid=" + s->Id() + "; Path=/" + (https ? "; Secure" : "") +
                           "; HttpOnly; SameSite=Strict";
    EXPECT_EQ(res.Headers().Get("Set-Cookie"), expected);

    THttpResponse cleared;
    store.ClearCookie(req, cleared);
    EXPECT_EQ(cleared.Headers().Get("Set-Cookie"), std::string("appsid=; Path=/; Max-Age=0") +
                                                       (https ? "; Secure" : "") +
                                                       "; HttpOnly; SameSite=Strict");
  }
  THttpRequest back;
  back.Headers().Add("Cookie", "other=1; appsid=" + s->Id());
  ASSERT_TRUE(back.Prepare());
  EXPECT_EQ(store.FindFromRequest(back), s);
  THttpRequest none;
  ASSERT_TRUE(none.Prepare());
  EXPECT_EQ(store.FindFromRequest(none), nullptr);
}

TEST_F(SessionStoreTest, SessionOutlivesTheStoreForTheRequestHoldingIt) {
  int alive = 0;
  TWebSessionPtr held;
  {
    TWebSessionStore store;
    held = store.Create();
    held->SetState(std::make_unique<TCounterState>(&alive));
  }
  {
    std::lock_guard lock(held->RequestMutex());
    EXPECT_EQ(alive, 1);
  }
  held.reset();
  EXPECT_EQ(alive, 0);
}

}  // namespace

namespace {

TEST(SessionStoreThreads, ConcurrentUseKeepsEverySessionConsistent) {
  TWebSessionConfig config;
  config.MaxSessions = 64;
  TWebSessionStore store(config);
  std::vector<std::thread> threads;
  std::atomic<int> lost{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        auto s = store.Create();
        if (!s) continue;
        std::lock_guard lock(s->RequestMutex());
        // Held by this thread, so it cannot be evicted: it must stay findable.
        if (store.Find(s->Id()) != s) ++lost;
        const std::string before = s->Id();
        if (store.Renew(*s) && (store.Find(before) || store.Find(s->Id()) != s)) ++lost;
        if (i % 3 == 0) store.Remove(s->Id());
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(lost, 0);
  EXPECT_LE(store.Count(), 64u);
}

}  // namespace
