// Answers over https behind a trusted proxy, with the hardening settings on: every cookie
// Secure and HttpOnly, and Strict-Transport-Security; over plain http, or from a peer whose
// X-Forwarded-Proto does not count, neither.
#include <gtest/gtest.h>

#include <string>

#include "platform/web/ServerController.h"
#include "platform/web/http/HttpsHardening.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

TWebServerConfig Hardened(bool trustLoopback) {
  TWebServerConfig config;
  config.Threads = 2;
  config.SecureEveryCookie = true;
  config.HstsMaxAge = std::chrono::hours(24 * 365);
  if (trustLoopback) config.TrustedProxies = {"127.0.0.1"};
  return config;
}

TEST(HttpsServer, SecureCookiesAndHstsOnlyWhenATrustedProxySaysHttps) {
  struct TCase {
    bool Trusted;
    const char* Proto;
    bool Https;
  } cases[] = {
      {true, "https", true},
      {true, "http", false},
      {true, nullptr, false},
      {false, "https", false},  // anybody can send the header: it counts from a proxy only
  };
  for (const TCase& c : cases) {
    TIWServer server(Hardened(c.Trusted), [] { return CreateIWForm<TProbeForm>(); });
    server.Start();
    TTestConnection conn(server.Port());
    const std::string extra = c.Proto ? std::string("X-Forwarded-Proto: ") + c.Proto + "\r\n" : "";
    auto r = conn.Get("/", extra);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Status, 200);
    const std::string cookie(r->Header("Set-Cookie"));
    SCOPED_TRACE(cookie);
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
    EXPECT_EQ(cookie.find("; Secure") != std::string::npos, c.Https);
    EXPECT_EQ(r->Header("Strict-Transport-Security"),
              c.Https ? std::string_view("max-age=31536000") : std::string_view());
  }
}

TEST(HttpsHardening, EveryCookieGetsWhatItLacksOnce) {
  struct TCase {
    const char* Before;
    const char* After;
  } cases[] = {
      {"a=1; Path=/", "a=1; Path=/; Secure; HttpOnly"},
      {"b=2; Path=/; Secure", "b=2; Path=/; Secure; HttpOnly"},
      {"c=3; httponly; SameSite=Lax", "c=3; httponly; SameSite=Lax; Secure"},
      {"d=4; Secure; HttpOnly", "d=4; Secure; HttpOnly"},
      {"secure=5", "secure=5; Secure; HttpOnly"},  // a name is no attribute
  };
  THttpResponse response;
  for (const TCase& c : cases) response.Headers().Add("Set-Cookie", c.Before);
  response.SetHeader("Strict-Transport-Security", "max-age=60");  // the handler's own stays
  HardenForHttps(response, Hardened(false));
  std::size_t i = 0;
  for (const auto& [name, value] : response.Headers().Items()) {
    if (name != "Set-Cookie") continue;
    ASSERT_LT(i, std::size(cases));
    EXPECT_EQ(value, cases[i++].After);
  }
  EXPECT_EQ(i, std::size(cases));
  EXPECT_EQ(response.Headers().Get("Strict-Transport-Security"), "max-age=60");
}

}  // namespace
