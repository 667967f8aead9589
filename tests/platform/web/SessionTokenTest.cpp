// The CSRF token a session's pages carry, across sign-in and sign-out, behind the real HTTP
// server on 127.0.0.1: a token a page showed before must not act for whoever signs in or out
// after it.
#include <gtest/gtest.h>

#include <string>

#include "platform/web/ServerController.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t a = text.find(before);
  if (a == std::string::npos) return {};
  const std::size_t b = text.find(after, a + before.size());
  return text.substr(a + before.size(), b - a - before.size());
}

class SessionToken : public ::testing::Test {
 protected:
  SessionToken() : server(Config(), [] { return CreateIWForm<TProbeForm>(); }) { server.Start(); }
  static TWebServerConfig Config() {
    TWebServerConfig c;
    c.Threads = 2;
    return c;
  }
  void LoadPage() {
    TTestConnection c(server.Port());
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
  TRawResponse Click(const std::string& token) {
    TTestConnection c(server.Port());
    c.Send(
        RawRequest("POST", "/zam/event",
                   "Cookie: " + cookie + "\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                   "_form=" + formId + "&_csrf=" + token + "&_ctl=BTGO&_kind=click&_arg="));
    auto r = c.Read();
    EXPECT_TRUE(r.has_value());
    return r ? *r : TRawResponse{};
  }
  TProbeForm& Probe() {
    TWebSessionPtr session = server.Sessions().Find(cookie.substr(cookie.find('=') + 1));
    return *static_cast<TProbeForm*>(session->StateAs<TIWSessionState>()->App().ActiveForm());
  }

  TIWServer server;
  std::string cookie, csrf, formId;
};

TEST_F(SessionToken, SignOutLeavesTheOldTokenActingForNobody) {
  LoadPage();
  const std::string oldCookie = cookie, oldToken = csrf;
  Probe().btGo->SetOnClick([](TObject*) { TIWApplication::Current()->Terminate(); });
  EXPECT_EQ(Click(oldToken).Header("HX-Refresh"), "true");
  // The browser loads the page again and is given a new session with a token of its own.
  LoadPage();
  EXPECT_NE(cookie, oldCookie);
  ASSERT_EQ(csrf.size(), 22u);
  EXPECT_NE(csrf, oldToken);
  EXPECT_EQ(Click(oldToken).Status, 403);
  EXPECT_EQ(Click(csrf).Status, 200);
}

// A token read before the sign-in (a fixation or a leaked page) is worth nothing after it.
TEST_F(SessionToken, SignInRenewsTheTokenTogetherWithTheId) {
  LoadPage();
  const std::string oldCookie = cookie, oldToken = csrf;
  Probe().btGo->SetOnClick([](TObject*) { TIWApplication::Current()->RenewSessionId(); });
  const TRawResponse renewed = Click(oldToken);
  EXPECT_EQ(renewed.Header("HX-Refresh"), "true");  // the page on screen has the old token
  TakeCookie(renewed);
  ASSERT_NE(cookie, oldCookie);
  LoadPage();
  ASSERT_EQ(csrf.size(), 22u);
  EXPECT_NE(csrf, oldToken);
  Probe().btGo->SetOnClick([](TObject*) {});
  EXPECT_EQ(Click(oldToken).Status, 403);
  EXPECT_EQ(Click(csrf).Status, 200);
}

}  // namespace
