// The CSRF token a session's pages carry, across sign-in and sign-out, behind the real HTTP
// server on 127.0.0.1: a token a page showed before must not act for whoever signs in or out
// after it.
#include <gtest/gtest.h>

#include <string>

#include "platform/web/ServerController.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/PageClient.h"

namespace {

class SessionToken : public ::testing::Test, public TPageClient {
 protected:
  SessionToken() : server(Config(), [] { return CreateIWForm<TProbeForm>(); }) {
    server.Start();
    PagePort = server.Port();
  }
  static TWebServerConfig Config() {
    TWebServerConfig c;
    c.Threads = 2;
    return c;
  }
  TProbeForm& Probe() {
    TWebSessionPtr session = server.Sessions().Find(SessionId());
    return *static_cast<TProbeForm*>(session->StateAs<TIWSessionState>()->App().ActiveForm());
  }

  TIWServer server;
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
