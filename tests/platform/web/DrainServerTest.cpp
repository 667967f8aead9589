// Draining a real TIWServer: signed-in sessions go on being served, newcomers are refused
// with 503 and Retry-After, and the drain ends when the last signed-in session does; on
// SIGTERM through RunUntilDrained, and a second signal ends the process at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <string>
#include <thread>

#include "platform/web/Drain.h"
#include "platform/web/ServerController.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

std::string CookieOf(const TRawResponse& r) {
  const std::string setCookie(r.Header("Set-Cookie"));
  return setCookie.substr(0, setCookie.find(';'));
}

// A server whose first session is signed in (as a sign-in would leave it).
struct TSignedInServer {
  TSignedInServer() : Server(Config(), [] { return CreateIWForm<TProbeForm>(); }) {
    Server.SetOnNewSession([this](TIWApplication& app) {
      if (std::exchange(First, false)) app.SetUserName("admin");
    });
    Server.Start();
    TTestConnection c(Server.Port());
    auto r = c.Get("/");
    if (!r || r->Status != 200) throw std::runtime_error("no first page");
    Cookie = CookieOf(*r);
    Id = Cookie.substr(Cookie.find('=') + 1);
    // An anonymous visitor from before the drain: it does not hold the drain up.
    TTestConnection other(Server.Port());
    if (!other.Get("/")) throw std::runtime_error("no second page");
  }
  static TWebServerConfig Config() {
    TWebServerConfig config;
    config.Threads = 2;
    config.HealthChecks = true;
    return config;
  }
  // What the drain must be doing while the signed-in session lives.
  void ExpectDraining() {
    TTestConnection c(Server.Port());
    auto ready = c.Get("/readyz");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->Status, 503);
    auto newcomer = c.Get("/");
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(newcomer->Status, 503);
    EXPECT_GE(std::stoi(std::string(newcomer->Header("Retry-After"))), 1);
    EXPECT_EQ(newcomer->Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(newcomer->Header("Set-Cookie").empty());
    auto signedIn = c.Get("/", "Cookie: " + Cookie + "\r\n");
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->Status, 200);
    EXPECT_NE(signedIn->Body.find("Probe"), std::string::npos);
  }

  bool First = true;
  TIWServer Server;
  std::string Cookie;
  std::string Id;
};

TEST(DrainServer, SignedInSessionsAreServedNewcomersRefusedUntilTheLastSignsOut) {
  TSignedInServer s;
  s.Server.BeginDrain();
  auto drained = std::async(std::launch::async,
                            [&] { return DrainSessions(s.Server, std::chrono::hours(1)); });
  s.ExpectDraining();
  // Not before the signed-in session has gone.
  EXPECT_EQ(drained.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  s.Server.Sessions().Remove(s.Id);  // the user signs out
  EXPECT_TRUE(drained.get());
}

TEST(DrainServer, TheTimeoutEndsADrainThatSessionsHoldUp) {
  TSignedInServer s;
  EXPECT_FALSE(DrainSessions(s.Server, std::chrono::milliseconds(0)));
  EXPECT_TRUE(s.Server.Draining());
}

TEST(DrainServer, SigtermDrainsThenStops) {
  BlockStopSignals();  // this thread's mask, inherited by the server's threads
  TSignedInServer s;
  std::thread run([&] { RunUntilDrained(s.Server); });
  ::kill(::getpid(), SIGTERM);
  // Until the signal has been taken (a bounded number of looks, not a timing).
  bool draining = false;
  for (int i = 0; i < 2000 && !draining; ++i) {
    draining = s.Server.Draining();
    if (!draining) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(draining);
  s.ExpectDraining();
  s.Server.Sessions().Remove(s.Id);
  run.join();
  EXPECT_THROW(TTestConnection{s.Server.Port()}, std::runtime_error);  // stopped: nobody listens
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TEST(DrainServer, ASecondSignalEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        BlockStopSignals();
        TSignedInServer s;
        // Both are pending before the run begins: it takes one to drain, the other ends it.
        ::kill(::getpid(), SIGTERM);
        ::kill(::getpid(), SIGINT);
        TDrainSettings settings;
        settings.Timeout = std::chrono::hours(1);
        RunUntilDrained(s.Server, settings);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "second signal");
}

}  // namespace
