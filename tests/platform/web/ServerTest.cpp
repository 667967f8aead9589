// The framework behind its real HTTP server on 127.0.0.1: page loads, events with the
// session's CSRF token, the framework's scripts, sessions across requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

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

std::string FormBody(const std::string& csrf, const std::string& form, const std::string& ctl,
                     const std::string& extra = {}) {
  return "_form=" + form + "&_csrf=" + csrf + "&_ctl=" + ctl + "&_kind=click&_arg=" + extra;
}

class Server : public ::testing::Test {
 protected:
  Server() : server(Config(), [] { return CreateIWForm<TProbeForm>(); }) { server.Start(); }
  static TWebServerConfig Config() {
    TWebServerConfig c;
    c.Threads = 2;
    return c;
  }
  // Loads the page; fills cookie, csrf and form id.
  TRawResponse LoadPage() {
    TTestConnection c(server.Port());
    auto r = c.Get("/", cookie.empty() ? "" : "Cookie: " + cookie + "\r\n");
    EXPECT_TRUE(r.has_value());
    const std::string setCookie(r->Header("Set-Cookie"));
    if (!setCookie.empty()) cookie = setCookie.substr(0, setCookie.find(';'));
    csrf = Between(r->Body, "name=\"_csrf\" value=\"", "\"");
    formId = Between(r->Body, "name=\"_form\" value=\"", "\"");
    return *r;
  }
  TRawResponse PostEvent(const std::string& body, const std::string& headers = {}) {
    TTestConnection c(server.Port());
    c.Send(RawRequest(
        "POST", "/zam/event",
        "Cookie: " + cookie + "\r\nContent-Type: application/x-www-form-urlencoded\r\n" + headers,
        body));
    auto r = c.Read();
    EXPECT_TRUE(r.has_value());
    return r ? *r : TRawResponse{};
  }
  TIWServer server;
  std::string cookie, csrf, formId;
};

TEST_F(Server, PageLoadStartsASessionWithItsTokenAndANonceForItsScripts) {
  const TRawResponse page = LoadPage();
  EXPECT_EQ(page.Status, 200);
  EXPECT_TRUE(Contains(std::string(page.Header("Set-Cookie")), "HttpOnly"));
  EXPECT_EQ(csrf.size(), 22u);
  const std::string nonce = Between(page.Body, "<script nonce=\"", "\"");
  ASSERT_FALSE(nonce.empty());
  EXPECT_TRUE(
      Contains(std::string(page.Header("Content-Security-Policy")), "'nonce-" + nonce + "'"));
  EXPECT_EQ(server.Sessions().Count(), 1u);
  // The same session on the next load: no new cookie, same form.
  const std::string firstForm = formId;
  const TRawResponse again = LoadPage();
  EXPECT_TRUE(again.Header("Set-Cookie").empty());
  EXPECT_EQ(formId, firstForm);
}

TEST_F(Server, EventRoundTripWithTheCsrfToken) {
  LoadPage();
  const TRawResponse a = PostEvent(FormBody(csrf, formId, "BTFAIL"));
  EXPECT_EQ(a.Status, 200);
  EXPECT_TRUE(Contains(a.Body, "hx-swap-oob"));
  EXPECT_TRUE(Contains(a.Body, "Broken &lt;thing&gt;"));
}

TEST_F(Server, EventsWithoutTheSessionsTokenOrFromAnotherOriginAreRefused) {
  LoadPage();
  EXPECT_EQ(PostEvent(FormBody("wrong-token-wrong-tokn", formId, "BTFAIL")).Status, 403);
  EXPECT_EQ(PostEvent("_form=" + formId + "&_ctl=BTFAIL&_kind=click").Status, 403);
  EXPECT_EQ(PostEvent(FormBody(csrf, formId, "BTFAIL"), "Origin: http://evil.example\r\n").Status,
            403);
  // The session is still usable.
  EXPECT_EQ(PostEvent(FormBody(csrf, formId, "BTGO")).Status, 200);
}

TEST_F(Server, StaleAndUnknownEventsAskForThePageAgain) {
  LoadPage();
  const TRawResponse stale = PostEvent(FormBody(csrf, "F999", "BTGO"));
  EXPECT_EQ(stale.Header("HX-Refresh"), "true");
  const TRawResponse unknown = PostEvent(FormBody(csrf, formId, "NOSUCH"));
  EXPECT_EQ(unknown.Header("HX-Refresh"), "true");
  cookie = "zamsid=AAAAAAAAAAAAAAAAAAAAAA";
  const TRawResponse noSession = PostEvent(FormBody(csrf, formId, "BTGO"));
  EXPECT_EQ(noSession.Status, 403);
  EXPECT_EQ(noSession.Header("HX-Refresh"), "true");
}

TEST_F(Server, ServesTheFrameworksScriptsWithCaching) {
  TTestConnection c(server.Port());
  for (const char* url : {"/assets/htmx.min.js", "/assets/idiomorph-ext.min.js",
                          "/assets/zam-web.js", "/assets/zam-web.css"}) {
    SCOPED_TRACE(url);
    auto r = c.Get(url);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Status, 200);
    EXPECT_GT(r->Body.size(), 100u);
    EXPECT_TRUE(Contains(std::string(r->Header("Cache-Control")), "max-age"));
  }
  auto missing = c.Get("/nothing-here");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->Status, 404);
}

TEST_F(Server, TerminateEndsTheSessionAndRenewChangesItsId) {
  LoadPage();
  auto* probe = [&] {
    TWebSessionPtr session = server.Sessions().Find(cookie.substr(cookie.find('=') + 1));
    return session ? session->StateAs<TIWSessionState>() : nullptr;
  }();
  ASSERT_NE(probe, nullptr);
  auto* form = static_cast<TProbeForm*>(probe->App().ActiveForm());
  form->btGo->SetOnClick([&](TObject*) { TIWApplication::Current()->RenewSessionId(); });
  const std::string before = cookie;
  const TRawResponse renewed = PostEvent(FormBody(csrf, formId, "BTGO"));
  const std::string setCookie(renewed.Header("Set-Cookie"));
  ASSERT_FALSE(setCookie.empty());
  cookie = setCookie.substr(0, setCookie.find(';'));
  EXPECT_NE(cookie, before);
  EXPECT_EQ(server.Sessions().Find(before.substr(before.find('=') + 1)), nullptr);
  EXPECT_EQ(renewed.Header("HX-Refresh"), "true");  // the page on screen has the old token
  const std::string oldToken = csrf;
  LoadPage();
  EXPECT_NE(csrf, oldToken);

  form->btGo->SetOnClick([&](TObject*) { TIWApplication::Current()->Terminate(); });
  const TRawResponse ended = PostEvent(FormBody(csrf, formId, "BTGO"));
  EXPECT_EQ(ended.Header("HX-Refresh"), "true");
  EXPECT_EQ(server.Sessions().Count(), 0u);
}

// Forms' handlers may take long (a password hash, a large first render). They run on the
// server's handler pool, so with a single event loop another connection is still served
// while one handler is held.
TEST(ServerPool, AHeldHandlerDoesNotHoldUpTheOtherConnectionsOfItsLoop) {
  std::promise<void> entered, release;
  std::shared_future<void> go = release.get_future().share();
  TWebServerConfig config;
  config.Threads = 1;
  TIWServer server(config, [&] {
    entered.set_value();
    go.wait();
    return CreateIWForm<TProbeForm>();
  });
  server.Start();
  std::optional<TRawResponse> page;
  std::thread slow([&] {
    TTestConnection c(server.Port());
    page = c.Get("/");
  });
  entered.get_future().wait();
  std::optional<TRawResponse> css;
  {
    TTestConnection other(server.Port());
    css = other.Get("/assets/zam-web.css");
  }
  release.set_value();
  slow.join();
  ASSERT_TRUE(css.has_value());
  EXPECT_EQ(css->Status, 200);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->Status, 200);
  EXPECT_GE(WithHandlerPool({}).HandlerThreads, 2u);
  TWebServerConfig own;
  own.HandlerThreads = 5;
  EXPECT_EQ(WithHandlerPool(own).HandlerThreads, 5u);
}

TEST(ServerGuard, ASessionThatOnRequestRefusesEndsBeforeTheRequestReachesItsForms) {
  std::vector<std::string> log;
  TIWServer server(TWebServerConfig{}, [&] { return CreateIWForm<TProbeForm>(&log); });
  std::atomic<bool> admit{true};
  server.SetOnRequest([&](TIWApplication&) { return admit.load(); });
  server.Start();
  auto load = [&](const std::string& cookie) {
    TTestConnection c(server.Port());
    auto r = c.Get("/", cookie.empty() ? "" : "Cookie: " + cookie + "\r\n");
    EXPECT_TRUE(r.has_value());
    return r ? *r : TRawResponse{};
  };
  const TRawResponse first = load("");
  const std::string setCookie(first.Header("Set-Cookie"));
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  const std::string csrf = Between(first.Body, "name=\"_csrf\" value=\"", "\"");
  const std::string form = Between(first.Body, "name=\"_form\" value=\"", "\"");

  admit = false;
  TTestConnection c(server.Port());
  c.Send(RawRequest("POST", "/zam/event",
                    "Cookie: " + cookie + "\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                    FormBody(csrf, form, "BTGO")));
  auto ended = c.Read();
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->Header("HX-Refresh"), "true");
  EXPECT_EQ(server.Sessions().Count(), 0u);

  // A page load of a refused session starts a new one.
  admit = true;
  const TRawResponse before = load(cookie);  // the old cookie finds nothing: a new session
  const std::string second(before.Header("Set-Cookie"));
  ASSERT_FALSE(second.empty());
  admit = false;
  const TRawResponse fresh = load(second.substr(0, second.find(';')));
  EXPECT_EQ(fresh.Status, 200);
  EXPECT_FALSE(fresh.Header("Set-Cookie").empty());
  EXPECT_EQ(server.Sessions().Count(), 1u);
  // Ended sessions' forms are destroyed, writing to the log, on a server thread.
  server.Stop();
  EXPECT_EQ(std::count(log.begin(), log.end(), "click:"), 0);
}

TEST_F(Server, RequestsOfOneSessionRunOneAtATimeAndSessionsInParallel) {
  LoadPage();
  auto* state =
      server.Sessions().Find(cookie.substr(cookie.find('=') + 1))->StateAs<TIWSessionState>();
  auto* form = static_cast<TProbeForm*>(state->App().ActiveForm());
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  int clicks = 0;  // touched only by handlers of this session
  form->btGo->SetOnClick([&](TObject*) {
    if (inside.fetch_add(1) != 0) ++overlaps;
    ++clicks;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    inside.fetch_sub(1);
  });
  const std::string body = FormBody(csrf, formId, "BTGO");
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i)
        if (PostEvent(body).Status == 200) ++ok;
    });
  // Meanwhile other sessions load their pages.
  std::thread others([&] {
    for (int i = 0; i < 10; ++i) {
      TTestConnection c(server.Port());
      auto r = c.Get("/");
      if (r && r->Status == 200) ++ok;
    }
  });
  for (auto& th : threads) th.join();
  others.join();
  EXPECT_EQ(ok.load(), 50);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(clicks, 40);
  EXPECT_EQ(server.Sessions().Count(), 11u);
}

}  // namespace
