// /healthz and /readyz on a real TIWServer: answered without a session or a cookie, and
// /readyz following the readiness probe and the drain.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/web/ServerController.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

TWebServerConfig HealthConfig() {
  TWebServerConfig config;
  config.Threads = 2;
  config.HealthChecks = true;
  return config;
}

TEST(HealthServer, ChecksAnswerWithoutASessionOrACookie) {
  TIWServer server(HealthConfig(), [] { return CreateIWForm<TProbeForm>(); });
  server.Start();
  struct TCase {
    const char* Request;
    int Status;
    const char* Body;
  } cases[] = {
      {"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 200, "ok\n"},
      {"GET /readyz HTTP/1.1\r\nHost: x\r\n\r\n", 200, "ready\n"},
      // A query string and a stale cookie change nothing.
      {"GET /readyz?full=1 HTTP/1.1\r\nHost: x\r\nCookie: zamsid=unknown\r\n\r\n", 200, "ready\n"},
      {"POST /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, nullptr},
  };
  for (const TCase& c : cases) {
    TTestConnection conn(server.Port());
    conn.Send(c.Request);
    auto r = conn.Read();
    ASSERT_TRUE(r) << c.Request;
    EXPECT_EQ(r->Status, c.Status) << c.Request;
    if (c.Body) {
      EXPECT_EQ(r->Body, c.Body) << c.Request;
    }
    EXPECT_TRUE(r->Header("Set-Cookie").empty()) << c.Request;
    if (c.Status == 200) {
      EXPECT_EQ(r->Header("Cache-Control"), "no-store");
    }
  }
  EXPECT_EQ(server.Sessions().Count(), 0u);
}

TEST(HealthServer, ReadyFollowsTheProbeAndTheDrain) {
  TIWServer server(HealthConfig(), [] { return CreateIWForm<TProbeForm>(); });
  std::atomic<bool> databaseUp{false};
  // Probed once at Start, and then (at this interval) not again within the test.
  server.Health().SetProbe([&] { return databaseUp.load(); }, std::chrono::hours(1));
  server.Start();
  TTestConnection c(server.Port());
  auto notReady = c.Get("/readyz");
  ASSERT_TRUE(notReady);
  EXPECT_EQ(notReady->Status, 503);
  EXPECT_EQ(notReady->Body, "not ready\n");
  auto alive = c.Get("/healthz");
  ASSERT_TRUE(alive);
  EXPECT_EQ(alive->Status, 200);  // the process answers all the same

  TIWServer draining(HealthConfig(), [] { return CreateIWForm<TProbeForm>(); });
  draining.Health().SetProbe([] { return true; });
  draining.Start();
  TTestConnection d(draining.Port());
  auto ready = d.Get("/readyz");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->Status, 200);
  draining.BeginDrain();
  auto drain = d.Get("/readyz");
  ASSERT_TRUE(drain);
  EXPECT_EQ(drain->Status, 503);
  EXPECT_EQ(drain->Body, "draining\n");
}

TEST(HealthServer, OffByDefaultThePathsAreTheApplications) {
  TWebServerConfig config;
  config.Threads = 2;
  TIWServer server(config, [] { return CreateIWForm<TProbeForm>(); });
  server.Start();
  TTestConnection c(server.Port());
  auto r = c.Get("/healthz");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 404);
}

}  // namespace
