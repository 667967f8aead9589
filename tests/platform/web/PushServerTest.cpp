// Pushes on the real server: a page whose form hears of outside changes keeps an event stream
// open under the events' rules (session cookie, CSRF token, Origin); a wake-up of the session
// runs the form's OnPush in the session's turn, the stream says that changes wait, and the
// page's next event (a fetch, or any click) carries them before its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/web/ServerController.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

// A form that hears of outside changes: each push shows the next count in its label.
class TPushedForm : public TProbeForm {
 public:
  explicit TPushedForm(TComponent* owner, std::atomic<int>* pushes) : TProbeForm(owner) {
    SetOnPush(
        [this, pushes](TObject*) { lbOut->SetCaption("pushed " + std::to_string(++*pushes)); });
  }
};

std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t a = text.find(before);
  if (a == std::string::npos) return {};
  const std::size_t b = text.find(after, a + before.size());
  return text.substr(a + before.size(), b - a - before.size());
}

struct TPage {
  std::uint16_t Port;
  std::string Cookie{}, Csrf{}, FormId{}, Body{};

  void Load() {
    TTestConnection c(Port);
    auto r = c.Get("/");
    ASSERT_TRUE(r.has_value());
    const std::string setCookie(r->Header("Set-Cookie"));
    Cookie = setCookie.substr(0, setCookie.find(';'));
    Csrf = Between(r->Body, "name=\"_csrf\" value=\"", "\"");
    FormId = Between(r->Body, "name=\"_form\" value=\"", "\"");
    Body = r->Body;
  }
  std::string Stream(const std::string& token, const std::string& extra = {}) const {
    return "GET /zam/push?_csrf=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + Cookie +
           "\r\n" + extra + "\r\n";
  }
  std::string Event(const std::string& control, const std::string& kind) const {
    return RawRequest(
        "POST", "/zam/event",
        "Cookie: " + Cookie + "\r\nContent-Type: application/x-www-form-urlencoded\r\n",
        "_form=" + FormId + "&_csrf=" + Csrf + "&_ctl=" + control + "&_kind=" + kind + "&_arg=");
  }
  TRawResponse Post(const std::string& control, const std::string& kind) const {
    TTestConnection c(Port);
    c.Send(Event(control, kind));
    auto r = c.Read();
    EXPECT_TRUE(r.has_value());
    return r.value_or(TRawResponse{});
  }
};

TWebServerConfig Small() {
  TWebServerConfig config;
  config.Threads = 2;
  config.HandlerThreads = 2;
  return config;
}

struct TPushServer {
  std::atomic<int> Pushes{0};
  TIWApplication* App = nullptr;  // the one session's
  TIWServer Server;
  explicit TPushServer(TWebServerConfig config = Small())
      : Server(config, [this] { return CreateIWForm<TPushedForm>(&Pushes); }) {
    Server.SetOnNewSession([this](TIWApplication& app) { App = &app; });
    Server.Start();
  }
};

TEST(PushServer, TheStreamIsRefusedWithoutTheSessionsTokenOrFromAnotherOrigin) {
  TPushServer s;
  TPage page{s.Server.Port()};
  ASSERT_NO_FATAL_FAILURE(page.Load());
  EXPECT_TRUE(Contains(page.Body, "data-zam-push=\"/zam/push\""));
  struct TCase {
    const char* Why;
    std::string Request;
  } cases[] = {
      {"no token", page.Stream("")},
      {"another token", page.Stream(std::string(page.Csrf.size(), 'x'))},
      {"another origin", page.Stream(page.Csrf, "Origin: http://evil.example\r\n")},
      {"no session", "GET /zam/push?_csrf=" + page.Csrf + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
  };
  for (const TCase& c : cases) {
    TTestConnection conn(page.Port);
    conn.Send(c.Request);
    auto r = conn.Read();
    ASSERT_TRUE(r.has_value()) << c.Why;
    EXPECT_EQ(r->Status, 403) << c.Why;
    EXPECT_NE(r->Header("Content-Type"), "text/event-stream; charset=utf-8") << c.Why;
  }
}

TEST(PushServer, AWakeUpRunsThePushAndTheNextEventCarriesWhatItChanged) {
  TPushServer s;
  TPage page{s.Server.Port()};
  ASSERT_NO_FATAL_FAILURE(page.Load());
  TTestConnection stream(page.Port);
  stream.Send(page.Stream(page.Csrf, "Origin: http://127.0.0.1\r\n"));
  auto head = stream.Read();
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->Status, 200);
  EXPECT_EQ(head->Header("Content-Type"), "text/event-stream; charset=utf-8");
  EXPECT_EQ(head->Header("Content-Length"), "");
  // At once: what push turns kept is to be fetched; then the turn for what changed while no
  // page listened runs (this form's push always changes its label).
  ASSERT_TRUE(stream.ReadUntil("event: push\ndata: \n\n").has_value());
  ASSERT_TRUE(stream.ReadUntil("event: push\ndata: \n\n").has_value());
  TRawResponse caughtUp = page.Post("", "push");
  EXPECT_EQ(caughtUp.Status, 200);
  EXPECT_TRUE(Contains(caughtUp.Body, "pushed 1")) << caughtUp.Body;
  EXPECT_FALSE(Contains(page.Post("", "push").Body, "pushed"));

  ASSERT_NE(s.App, nullptr);
  s.App->Waker()();
  ASSERT_TRUE(stream.ReadUntil("event: push\ndata: \n\n").has_value());
  EXPECT_EQ(s.Pushes.load(), 2);
  // A click fetches it too, before its own changes; the fetch after it has nothing left.
  TRawResponse click = page.Post("BTGO", "click");
  EXPECT_EQ(click.Status, 200);
  EXPECT_TRUE(Contains(click.Body, "pushed 2")) << click.Body;
  EXPECT_FALSE(Contains(page.Post("", "push").Body, "pushed"));
}

TEST(PushServer, WakeUpsWhileNoPageListensComeToOneTurnWhenAPageDoes) {
  TPushServer s;
  TPage page{s.Server.Port()};
  ASSERT_NO_FATAL_FAILURE(page.Load());
  ASSERT_NE(s.App, nullptr);
  for (int i = 0; i < 3; ++i) s.App->Waker()();
  EXPECT_FALSE(Contains(page.Post("BTGO", "click").Body, "pushed"));
  TTestConnection stream(page.Port);
  stream.Send(page.Stream(page.Csrf));
  ASSERT_TRUE(stream.Read().has_value());
  ASSERT_TRUE(stream.ReadUntil("event: push\ndata: \n\n").has_value());
  ASSERT_TRUE(stream.ReadUntil("event: push\ndata: \n\n").has_value());
  EXPECT_TRUE(Contains(page.Post("", "push").Body, "pushed 1"));
  EXPECT_EQ(s.Pushes.load(), 1);
}

TEST(PushServer, ANewerStreamOfTheSessionReplacesTheOne) {
  TPushServer s;
  TPage page{s.Server.Port()};
  ASSERT_NO_FATAL_FAILURE(page.Load());
  TTestConnection first(page.Port);
  first.Send(page.Stream(page.Csrf));
  ASSERT_TRUE(first.Read().has_value());
  ASSERT_TRUE(first.ReadUntil("event: push\ndata: \n\n").has_value());
  ASSERT_TRUE(first.ReadUntil("event: push\ndata: \n\n").has_value());
  TTestConnection second(page.Port);
  second.Send(page.Stream(page.Csrf));
  ASSERT_TRUE(second.Read().has_value());
  ASSERT_TRUE(first.ReadUntil("event: replaced\ndata: \n\n").has_value());
  EXPECT_TRUE(first.ClosedByPeer());
  ASSERT_TRUE(second.ReadUntil("event: push\ndata: \n\n").has_value());
}

TEST(PushServer, AQuietStreamGetsCommentLinesSoThatProxiesKeepIt) {
  TWebServerConfig config = Small();
  config.EventStreamHeartbeat = std::chrono::milliseconds(20);
  TPushServer s(config);
  TPage page{s.Server.Port()};
  ASSERT_NO_FATAL_FAILURE(page.Load());
  TTestConnection stream(page.Port);
  stream.Send(page.Stream(page.Csrf));
  ASSERT_TRUE(stream.Read().has_value());
  ASSERT_TRUE(stream.ReadUntil("event: push\ndata: \n\n").has_value());
  ASSERT_TRUE(stream.ReadUntil(":\n\n").has_value());
  ASSERT_TRUE(stream.ReadUntil(":\n\n").has_value());
  // The page's other connections are not written to.
  TTestConnection idle(page.Port);
  auto r = idle.Get("/", "Cookie: " + page.Cookie + "\r\n");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Status, 200);
}

TEST(PushServer, APageWhoseFormsHearNothingOpensNoStream) {
  TIWServer server(Small(), [] { return CreateIWForm<TProbeForm>(); });
  server.Start();
  TPage page{server.Port()};
  ASSERT_NO_FATAL_FAILURE(page.Load());
  EXPECT_FALSE(Contains(page.Body, "data-zam-push"));
}

}  // namespace
