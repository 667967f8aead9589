// Decoding and validation of requests, and the response helpers, without a server.

#include "platform/web/http/HttpTypes.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

namespace {

THttpRequest Prepared(std::string target, bool* ok = nullptr, std::string* why = nullptr) {
  THttpRequest r;
  r.SetTarget(std::move(target));
  bool result = r.Prepare(why);
  if (ok) *ok = result;
  return r;
}

TEST(HttpRequest, PrepareDecodesGoodTargets) {
  struct {
    const char* Target;
    const char* Path;
    const char* Query;
  } cases[] = {
      {"/", "/", ""},
      {"/files/user.gif", "/files/user.gif", ""},
      {"/a%20b/c+d", "/a b/c+d", ""},  // '+' is a space only in forms and queries
      {"/x?y=1&z", "/x", "y=1&z"},
      {"/x?y=1#frag", "/x", "y=1"},
      {"/%C3%A9t%C3%A9", "/\xC3\xA9t\xC3\xA9", ""},
      {"/a/./b", "/a/./b", ""},
      {"/a..b/...", "/a..b/...", ""},  // only a whole ".." segment climbs
  };
  for (const auto& tc : cases) {
    bool ok = false;
    auto r = Prepared(tc.Target, &ok);
    EXPECT_TRUE(ok) << tc.Target;
    EXPECT_EQ(r.Path(), tc.Path) << tc.Target;
    EXPECT_EQ(r.Query(), tc.Query) << tc.Target;
  }
}

TEST(HttpRequest, PrepareRefusesBadTargets) {
  const char* cases[] = {
      "",          "files/x",   "http://h/", "*",           "/..",      "/a/../b",  "/a/..",
      "/%2e%2e/x", "/a\\..\\b", "/a/..%5cb", "/a%00",       "/a%0a",    "/a%7f",    "/a%",
      "/a%4",      "/a%g0",     "/a%C3",     "/a%ED%A0%80", "/a%C0%AF", "/x?a=%zz", "/x?a=%FF",
  };
  for (const char* target : cases) {
    bool ok = true;
    std::string why;
    Prepared(target, &ok, &why);
    EXPECT_FALSE(ok) << target;
    EXPECT_FALSE(why.empty()) << target;
  }
}

TEST(HttpRequest, QueryFormAndCookiesKeepOrderAndFirstWins) {
  THttpRequest r;
  r.SetMethod("POST");
  r.SetTarget("/p?a=1&a=2&b=x+y&c");
  r.Headers().Add("Content-Type", "Application/X-WWW-Form-Urlencoded");
  r.Headers().Add("Cookie", "s=1; t = two ;bad; =x");
  r.Headers().Add("cookie", "u=3");
  r.SetBody("f=%26%3D&f=second&&g=");
  ASSERT_TRUE(r.Prepare());
  EXPECT_EQ(r.QueryParams(), (THttpFields{{"a", "1"}, {"a", "2"}, {"b", "x y"}, {"c", ""}}));
  EXPECT_EQ(r.QueryParam("a"), "1");
  EXPECT_EQ(r.FormFields(), (THttpFields{{"f", "&="}, {"f", "second"}, {"g", ""}}));
  EXPECT_EQ(r.Cookies(), (THttpFields{{"s", "1"}, {"t", "two"}, {"u", "3"}}));
  EXPECT_FALSE(r.IsSafeMethod());
}

TEST(HttpRequest, OtherBodiesAreNotFormFields) {
  THttpRequest r;
  r.SetMethod("POST");
  r.Headers().Add("Content-Type", "application/json");
  r.SetBody("a=1");
  ASSERT_TRUE(r.Prepare());
  EXPECT_TRUE(r.FormFields().empty());
  EXPECT_EQ(r.Body(), "a=1");
}

TEST(HttpHeaders, LookupIgnoresCaseAndSetReplacesAll) {
  THttpHeaders h;
  h.Add("Set-Cookie", "a=1");
  h.Add("set-cookie", "b=2");
  h.Add("X-One", "1");
  EXPECT_EQ(h.Get("SET-COOKIE"), "a=1");
  EXPECT_EQ(h.Get("absent"), "");
  EXPECT_EQ(h.Find("absent"), nullptr);
  h.Set("SET-cookie", "c=3");
  EXPECT_EQ(h.Items(), (THttpFields{{"Set-Cookie", "c=3"}, {"X-One", "1"}}));
  h.Remove("x-one");
  EXPECT_FALSE(h.Has("X-One"));
  // Only letters fold: '[' and '{' differ by the case bit but are not letters.
  h.Add("X-A[", "1");
  EXPECT_TRUE(h.Has("x-a["));
  EXPECT_FALSE(h.Has("X-A{"));
  EXPECT_FALSE(h.Has("X-A"));
}

TEST(HttpResponse, CookiesCarryTheirAttributesAndRefuseInjection) {
  THttpCookie c;
  c.Name = "zamsid";
  c.Value = "abc-_123";
  EXPECT_EQ(FormatSetCookie(c), "zamsid=abc-_123; Path=/; HttpOnly; SameSite=Strict");
  c.Secure = true;
  c.MaxAge = 0;
  c.SameSite = TSameSite::Lax;
  c.HttpOnly = false;
  EXPECT_EQ(FormatSetCookie(c), "zamsid=abc-_123; Path=/; Max-Age=0; Secure; SameSite=Lax");

  for (auto [name, value] : {std::pair{"a b", "v"},
                             {"a;", "v"},
                             {"", "v"},
                             {"n", "v;Path=/x"},
                             {"n", "v\r\nX: y"},
                             {"n", "a b"},
                             {"n", "\"q\""}}) {
    THttpCookie bad;
    bad.Name = name;
    bad.Value = value;
    THttpResponse res;
    EXPECT_THROW(res.SetCookie(bad), Exception) << name << "=" << value;
    EXPECT_FALSE(res.Headers().Has("Set-Cookie"));
  }
}

TEST(HttpResponse, ErrorPageEscapesItsDetail) {
  THttpResponse res;
  res.SetBody("old");
  SetErrorPage(res, 403, "<script>alert('x')</script> & more");
  EXPECT_EQ(res.Status(), 403);
  EXPECT_EQ(res.ContentType(), "text/html; charset=utf-8");
  EXPECT_NE(res.Body().find("<title>403 Forbidden</title>"), std::string::npos);
  EXPECT_NE(res.Body().find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; more"),
            std::string::npos)
      << res.Body();
  EXPECT_EQ(res.Body().find("<script>"), std::string::npos);
  EXPECT_EQ(res.Body().find("old"), std::string::npos);
}

}  // namespace
