// The CSRF token and Origin checks, as a request of another site or a forged one meets them.

#include "platform/web/http/Csrf.h"

#include <gtest/gtest.h>

namespace {

enum class TToken { None, Right, Wrong, Short, Long, LastChanged };

struct TCase {
  const char* Name;
  const char* Method;
  TToken Field;
  TToken Header;
  const char* Origin;  // nullptr: no Origin header
  const char* Host;
  bool Https;
  bool Allowed;
};

THttpRequest MakeRequest(const TCase& tc, const std::string& token) {
  auto text = [&](TToken t) -> std::string {
    switch (t) {
      case TToken::Right:
        return token;
      case TToken::Wrong:
        return std::string(token.size(), 'A');
      case TToken::Short:
        return token.substr(0, token.size() - 1);
      case TToken::Long:
        return token + "A";
      case TToken::LastChanged: {
        // Right up to the last character: a comparison that stopped early would let it by.
        std::string t = token;
        t.back() = t.back() == 'A' ? 'B' : 'A';
        return t;
      }
      case TToken::None:
        break;
    }
    return {};
  };
  THttpRequest r;
  r.SetMethod(tc.Method);
  r.SetTarget("/form");
  r.SetHttps(tc.Https);
  r.Headers().Add("Host", tc.Host);
  if (tc.Origin) r.Headers().Add("Origin", tc.Origin);
  if (tc.Header != TToken::None) r.Headers().Add("X-CSRF-Token", text(tc.Header));
  r.Headers().Add("Content-Type", "application/x-www-form-urlencoded");
  std::string body = "a=1";
  if (tc.Field != TToken::None) body += "&_csrf=" + text(tc.Field);
  r.SetBody(body);
  EXPECT_TRUE(r.Prepare());
  return r;
}

TEST(Csrf, PostNeedsTheSessionTokenAndOurOwnOrigin) {
  using T = TToken;
  const TCase cases[] = {
      {"right field", "POST", T::Right, T::None, nullptr, "app:8080", false, true},
      {"right header", "POST", T::None, T::Right, nullptr, "app:8080", false, true},
      {"no token", "POST", T::None, T::None, nullptr, "app:8080", false, false},
      {"wrong token", "POST", T::Wrong, T::None, nullptr, "app:8080", false, false},
      {"token one short", "POST", T::Short, T::None, nullptr, "app:8080", false, false},
      {"token one long", "POST", T::None, T::Long, nullptr, "app:8080", false, false},
      {"last character changed", "POST", T::LastChanged, T::None, nullptr, "app:8080", false,
       false},
      {"last character changed, header", "POST", T::None, T::LastChanged, nullptr, "app:8080",
       false, false},
      {"wrong field beats right header", "POST", T::Wrong, T::Right, nullptr, "app", false, false},
      {"same origin", "POST", T::Right, T::None, "http://app:8080", "app:8080", false, true},
      {"origin case and default port", "POST", T::Right, T::None, "HTTPS://App:443", "app", true,
       true},
      {"host has the default port", "POST", T::Right, T::None, "http://app", "app:80", false, true},
      {"foreign origin", "POST", T::Right, T::None, "http://evil.example", "app:8080", false,
       false},
      {"other port", "POST", T::Right, T::None, "http://app:9090", "app:8080", false, false},
      {"other scheme", "POST", T::Right, T::None, "http://app", "app", true, false},
      {"null origin", "POST", T::Right, T::None, "null", "app", false, false},
      {"origin with path trick", "POST", T::Right, T::None, "http://app@evil", "app", false, false},
      {"no host to compare with", "POST", T::Right, T::None, "http://app", "", false, false},
      {"foreign origin, PUT", "PUT", T::Right, T::None, "http://evil", "app", false, false},
      {"GET needs nothing", "GET", T::None, T::None, "http://evil", "app", false, true},
      {"HEAD needs nothing", "HEAD", T::None, T::None, nullptr, "app", false, true},
  };
  TWebSessionStore store;
  auto session = store.Create();
  for (const auto& tc : cases) {
    THttpRequest r = MakeRequest(tc, session->CsrfToken());
    EXPECT_EQ(RequestAllowed(*session, r), tc.Allowed) << tc.Name;
  }
}

TEST(Csrf, AnotherSessionsTokenIsRefused) {
  TWebSessionStore store;
  auto mine = store.Create(), theirs = store.Create();
  TCase tc{"", "POST", TToken::Right, TToken::None, nullptr, "app", false, true};
  EXPECT_TRUE(RequestAllowed(*theirs, MakeRequest(tc, theirs->CsrfToken())));
  EXPECT_FALSE(RequestAllowed(*mine, MakeRequest(tc, theirs->CsrfToken())));
  EXPECT_FALSE(mine->CheckCsrf(MakeRequest(tc, theirs->CsrfToken())));
}

TEST(Origin, AllowedWithoutOriginHeader) {
  THttpRequest r;
  r.Headers().Add("Host", "app");
  EXPECT_TRUE(OriginAllowed(r));
  r.Headers().Add("Origin", "http://app");
  EXPECT_TRUE(OriginAllowed(r));
  r.Headers().Set("Origin", "http://app.evil");
  EXPECT_FALSE(OriginAllowed(r));
}

}  // namespace
