#pragma once
// What a browser keeps of one page of the framework's forms, over the raw test client: the
// session cookie, the form id and the CSRF token the page carries; a click posts an event with
// a token of the caller's choice, so tests can replay an old one.

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/web/http/TestClient.h"

class TPageClient {
 public:
  // The port of the server the page comes from; set once it listens.
  int PagePort = 0;
  std::string cookie, csrf, formId;

  static std::string Between(const std::string& text, const std::string& before,
                             const std::string& after) {
    const std::size_t a = text.find(before);
    if (a == std::string::npos) return {};
    const std::size_t b = text.find(after, a + before.size());
    return text.substr(a + before.size(), b - a - before.size());
  }
  void LoadPage() {
    TTestConnection c(PagePort);
    auto r = c.Get("/", cookie.empty() ? "" : "Cookie: " + cookie + "\r\n");
    ASSERT_TRUE(r.has_value());
    TakeCookie(*r);
    csrf = Between(r->Body, "name=\"_csrf\" value=\"", "\"");
    formId = Between(r->Body, "name=\"_form\" value=\"", "\"");
  }
  void TakeCookie(const TRawResponse& r) {
    const std::string setCookie(r.Header("Set-Cookie"));
    if (!setCookie.empty()) cookie = setCookie.substr(0, setCookie.find(';'));
  }
  // A click on the control BTGO, carrying `token` as the page's CSRF token.
  TRawResponse Click(const std::string& token) {
    TTestConnection c(PagePort);
    c.Send(
        RawRequest("POST", "/zam/event",
                   "Cookie: " + cookie + "\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                   "_form=" + formId + "&_csrf=" + token + "&_ctl=BTGO&_kind=click&_arg="));
    auto r = c.Read();
    EXPECT_TRUE(r.has_value());
    return r ? *r : TRawResponse{};
  }
  // The session id the cookie names.
  std::string SessionId() const { return cookie.substr(cookie.find('=') + 1); }
};
