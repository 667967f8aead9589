// TIWServer under a flood of page loads from one client: new sessions per address are
// answered 429 past the limit, and anonymous sessions never push out a signed-in user's.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/web/ServerController.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

std::string CookieOf(const TRawResponse& r) {
  const std::string setCookie(r.Header("Set-Cookie"));
  return setCookie.substr(0, setCookie.find(';'));
}

TEST(SessionFloodServer, NewSessionsPastTheLimitOfAnAddressGet429AndNoSession) {
  TWebServerConfig config;
  config.Threads = 2;
  config.Session.NewSessionsPerAddress = 5;
  TIWServer server(config, [] { return CreateIWForm<TProbeForm>(); });
  server.Start();
  std::string cookie;
  for (int i = 0; i < 5; ++i) {
    TTestConnection c(server.Port());
    auto r = c.Get("/");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Status, 200) << i;
    cookie = CookieOf(*r);
    EXPECT_FALSE(cookie.empty());
  }
  for (int i = 0; i < 20; ++i) {
    TTestConnection c(server.Port());
    auto r = c.Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 429) << i;
    EXPECT_GE(std::stoi(std::string(r->Header("Retry-After"))), 1);
    EXPECT_TRUE(r->Header("Set-Cookie").empty());
  }
  EXPECT_EQ(server.Sessions().Count(), 5u);
  // A browser that has its session goes on being served.
  TTestConnection c(server.Port());
  auto r = c.Get("/", "Cookie: " + cookie + "\r\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
}

TEST(SessionFloodServer, AnonymousPageLoadsDoNotEvictASignedInSession) {
  TWebServerConfig config;
  config.Threads = 2;
  config.Session.MaxSessions = 20;
  config.Session.MaxAnonymousSessions = 4;
  config.Session.NewSessionsPerAddress = 0;
  TIWServer server(config, [] { return CreateIWForm<TProbeForm>(); });
  bool first = true;
  server.SetOnNewSession([&](TIWApplication& app) {
    if (std::exchange(first, false)) app.SetUserName("admin");  // as a sign-in would
  });
  server.Start();

  TTestConnection admin(server.Port());
  auto signedIn = admin.Get("/");
  ASSERT_TRUE(signedIn);
  ASSERT_EQ(signedIn->Status, 200);
  const std::string cookie = CookieOf(*signedIn);
  const std::string id = cookie.substr(cookie.find('=') + 1);

  for (int i = 0; i < 100; ++i) {
    TTestConnection c(server.Port());
    auto r = c.Get("/");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Status, 200) << i;
  }
  EXPECT_LE(server.Sessions().AnonymousCount(), 4u);
  EXPECT_TRUE(server.Sessions().Find(id));
  auto again = admin.Get("/", "Cookie: " + cookie + "\r\n");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Status, 200);
  EXPECT_TRUE(again->Header("Set-Cookie").empty());  // the same session, not a new one
}

}  // namespace
