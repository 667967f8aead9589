// SignInSession behind the real HTTP server on 127.0.0.1: a sign-in gives the browser a new
// session id and CSRF token, a refusal leaves both as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/SecurityDatabase.h"
#include "package/foundation/SessionSignIn.h"
#include "platform/web/ServerController.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/PageClient.h"

namespace {

const char* const kPassword = "Vq8#tLw2!pRz";

class SessionSignIn : public ::testing::Test, public TPageClient {
 protected:
  SessionSignIn() : server(Config(), [] { return CreateIWForm<TProbeForm>(); }) {
    char name[] = "/tmp/zam-signin-XXXXXX";
    dir = mkdtemp(name);
    store = OpenSecurityStore(nullptr, dir + "/t.db", {});
    store->Database().AddUser("clerk", kPassword);
    store->Database().AddUser("admin", kPassword);
    session = store->NewDatabase();
    server.Start();
    PagePort = server.Port();
  }
  ~SessionSignIn() override {
    server.Stop();
    session.reset();
    store.reset();
    std::filesystem::remove_all(dir);
  }
  static TWebServerConfig Config() {
    TWebServerConfig c;
    c.Threads = 2;
    return c;
  }
  TIWApplication& App() {
    TWebSessionPtr s = server.Sessions().Find(SessionId());
    return s->StateAs<TIWSessionState>()->App();
  }
  TProbeForm& Probe() { return *static_cast<TProbeForm*>(App().ActiveForm()); }

  std::string dir;
  std::unique_ptr<TzamSecurityStore> store;
  std::unique_ptr<TzamSecurityDatabase> session;
  TIWServer server;
};

TEST_F(SessionSignIn, RenewsTheIdAndTheTokenOnlyWhenItSignsIn) {
  struct TCase {
    const char* User;
    const char* Password;
    bool SignsIn;
  };
  const TCase cases[] = {
      {"clerk", "wrong password", false},
      {"nobody", kPassword, false},
      {"clerk", "", false},
      // Another name: the failures above hold clerk's next attempt back.
      {"admin", kPassword, true},
  };
  LoadPage();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.User) + " / " + c.Password);
    const std::string oldCookie = cookie, oldToken = csrf;
    TzamLoginResult result;
    Probe().btGo->SetOnClick([this, &c, &result](TObject*) {
      result = SignInSession(*TIWApplication::Current(), session->Manager(), c.User, c.Password);
    });
    const TRawResponse answer = Click(oldToken);
    ASSERT_EQ(answer.Status, 200);
    EXPECT_EQ(static_cast<bool>(result), c.SignsIn);
    EXPECT_EQ(session->Manager().SignedIn(), c.SignsIn);
    TakeCookie(answer);
    LoadPage();
    ASSERT_EQ(csrf.size(), 22u);
    if (c.SignsIn) {
      EXPECT_NE(cookie, oldCookie);
      EXPECT_NE(csrf, oldToken);
      EXPECT_EQ(App().UserName(), c.User);
      Probe().btGo->SetOnClick([](TObject*) {});
      EXPECT_EQ(Click(oldToken).Status, 403);
      EXPECT_EQ(Click(csrf).Status, 200);
    } else {
      EXPECT_EQ(cookie, oldCookie);
      EXPECT_EQ(csrf, oldToken);
      EXPECT_EQ(App().UserName(), "");
      EXPECT_FALSE(result.Message.empty());
    }
  }
}

}  // namespace
