// The server against real sockets on 127.0.0.1, with malformed and hostile input.

#include "platform/web/http/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "tests/platform/web/http/TestClient.h"

namespace {

// Every test runs twice: handlers on the connections' loops, and on a handler pool.
unsigned gHandlerThreads = 0;

class HttpServer : public testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override { gHandlerThreads = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Modes, HttpServer, testing::Values(0u, 2u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           return info.param ? "HandlerPool" : "OnLoop";
                         });

// Answers "/" style requests with "METHOD PATH" and counts what reached it.
struct TEchoServer {
  explicit TEchoServer(TWebServerConfig config = Small(), THttpHandler handler = {})
      : Server(std::move(config), handler ? std::move(handler) : Echo(Calls)) {
    Server.SetOnError([this](const std::string& e) {
      std::lock_guard lock(Mutex);
      Errors.push_back(e);
    });
    Server.Start();
  }
  static TWebServerConfig Small() {
    TWebServerConfig c;
    c.Threads = 2;
    c.HandlerThreads = gHandlerThreads;
    return c;
  }
  static THttpHandler Echo(std::atomic<int>& calls) {
    return [&calls](const THttpRequest& req, THttpResponse& res) {
      ++calls;
      res.SetContentType("text/plain");
      res.SetBody(req.Method() + " " + req.Path());
    };
  }
  std::uint16_t Port() const { return Server.Port(); }

  std::atomic<int> Calls{0};
  std::mutex Mutex;
  std::vector<std::string> Errors;
  THttpServer Server;
};

void ExpectServedFresh(std::uint16_t port) {
  TTestConnection c(port);
  auto r = c.Get("/still-there");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
  EXPECT_EQ(r->Body, "GET /still-there");
}

TEST_P(HttpServer, BindsToLoopbackOnAFreePort) {
  TEchoServer s;
  EXPECT_NE(s.Port(), 0);
  EXPECT_EQ(s.Server.Config().Address, "127.0.0.1");
}

TEST_P(HttpServer, KeepAliveServesSeveralRequestsOnOneConnection) {
  TEchoServer s;
  TTestConnection c(s.Port());
  for (std::string path : {"/one", "/two", "/three"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->Status, 200);
    EXPECT_EQ(r->Body, "GET " + path);
    EXPECT_NE(r->Header("Connection"), "close");
  }
  // Pipelined: both requests in one write, answers in order.
  c.Send(RawRequest("GET", "/p1") + RawRequest("GET", "/p2"));
  auto a = c.Read(), b = c.Read();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Body, "GET /p1");
  EXPECT_EQ(b->Body, "GET /p2");
  EXPECT_EQ(s.Server.ConnectionCount(), 1u);
}

TEST_P(HttpServer, HonoursConnectionCloseAndHttp10) {
  TEchoServer s;
  {
    TTestConnection c(s.Port());
    c.Send(RawRequest("GET", "/x", "Connection: close\r\n"));
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Header("Connection"), "close");
    EXPECT_TRUE(c.ClosedByPeer());
  }
  {
    TTestConnection c(s.Port());
    c.Send("GET /old HTTP/1.0\r\n\r\n");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body, "GET /old");
    EXPECT_TRUE(c.ClosedByPeer());
  }
}

struct TRefusalCase {
  const char* Name;
  std::string Bytes;
  int Status;
  bool Closes;  // framing can no longer be trusted, so the server hangs up
};

TEST_P(HttpServer, RefusesBadRequestsWithAnErrorPageAndKeepsServing) {
  const std::string bigHeader = "X-Filler: " + std::string(20 * 1024, 'a') + "\r\n";
  const std::string bigBody(1024 * 1024 + 1, 'b');
  const TRefusalCase cases[] = {
      {"header over the limit", RawRequest("GET", "/", bigHeader), 431, true},
      {"many headers over the limit",
       RawRequest("GET", "/",
                  [] {
                    std::string h;
                    for (int i = 0; i < 400; ++i)
                      h += "X-H" + std::to_string(i) +
                           ": 0123456789abcdef0123456789abcdef0123456789\r\n";
                    return h;
                  }()),
       431, true},
      {"body over the limit", RawRequest("POST", "/", "", bigBody), 413, true},
      {"declared body over the limit",
       "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999\r\n\r\n", 413, true},
      {"chunked body over the limit",
       "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" + bigBody +
           "\r\n0\r\n\r\n",
       413, true},
      {"garbage request line", "GARBAGE\r\n\r\n", 400, true},
      {"space in the method", "GE T / HTTP/1.1\r\nHost: h\r\n\r\n", 400, true},
      {"bad version", "GET / HTTP/9\r\nHost: h\r\n\r\n", 400, true},
      {"bad header line", "GET / HTTP/1.1\r\nHost h\r\n\r\n", 400, true},
      {"bad content length", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: x\r\n\r\n", 400, true},
      {"length and chunked together",
       "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\n\r\n",
       400, true},
      {"two different lengths",
       "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400, true},
      {"bad chunk size", "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       400, true},
      {"no Host in HTTP/1.1", "GET / HTTP/1.1\r\n\r\n", 400, false},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, false},
      {"dot-dot segment", RawRequest("GET", "/files/../secret"), 400, false},
      {"encoded dot-dot", RawRequest("GET", "/files/%2e%2E/secret"), 400, false},
      {"backslash dot-dot", RawRequest("GET", "/files/..%5csecret"), 400, false},
      {"trailing dot-dot", RawRequest("GET", "/files/.."), 400, false},
      {"encoded NUL", RawRequest("GET", "/a%00b"), 400, false},
      {"encoded newline", RawRequest("GET", "/a%0d%0aSet-Cookie:x"), 400, false},
      {"bad escape", RawRequest("GET", "/a%zz"), 400, false},
      {"not UTF-8", RawRequest("GET", "/a%C3%28"), 400, false},
      {"absolute URI", RawRequest("GET", "http://evil.example/"), 400, false},
      {"asterisk", RawRequest("OPTIONS", "*"), 400, false},
      {"bad form body",
       RawRequest("POST", "/", "Content-Type: application/x-www-form-urlencoded\r\n", "a=%zz"), 400,
       false},
      {"form body not UTF-8",
       RawRequest("POST", "/", "Content-Type: application/x-www-form-urlencoded\r\n", "a=%FF"), 400,
       false},
  };
  TEchoServer s;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Name);
    {
      TTestConnection c(s.Port());
      c.Send(tc.Bytes);
      auto r = c.Read();
      ASSERT_TRUE(r);
      EXPECT_EQ(r->Status, tc.Status);
      EXPECT_EQ(r->Header("Content-Type"), "text/html; charset=utf-8");
      EXPECT_NE(r->Body.find("<h1>" + std::to_string(tc.Status) + " "), std::string::npos);
      EXPECT_EQ(r->Header("X-Content-Type-Options"), "nosniff");
      if (tc.Closes) {
        EXPECT_EQ(r->Header("Connection"), "close");
        EXPECT_TRUE(c.ClosedByPeer());
      }
    }
    ExpectServedFresh(s.Port());
  }
  // Only the fresh requests reached the handler.
  EXPECT_EQ(s.Calls, int(std::size(cases)));
}

TEST_P(HttpServer, HandlerExceptionBecomesA500WithoutDetails) {
  TEchoServer s(TEchoServer::Small(), [](const THttpRequest& req, THttpResponse& res) {
    if (req.Path() == "/boom") {
      res.SetHeader("X-Half-Done", "yes");
      throw std::runtime_error("secret database path /var/db");
    }
    if (req.Path() == "/int") throw 42;
    res.SetBody("fine");
  });
  TTestConnection c(s.Port());
  for (const char* path : {"/boom", "/int"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 500);
    EXPECT_EQ(r->Body.find("secret"), std::string::npos);
    EXPECT_FALSE(r->Headers.Has("X-Half-Done"));
    // The same connection goes on.
    auto ok = c.Get("/");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Body, "fine");
  }
  std::lock_guard lock(s.Mutex);
  ASSERT_EQ(s.Errors.size(), 2u);
  EXPECT_NE(s.Errors[0].find("secret database path"), std::string::npos);
}

TEST_P(HttpServer, HeaderFieldWithLineBreakFromHandlerIsNotSent) {
  TEchoServer s(TEchoServer::Small(), [](const THttpRequest& req, THttpResponse& res) {
    res.SetHeader("X-Echo", *req.QueryParam("v"));
  });
  TTestConnection c(s.Port());
  auto r = c.Get("/?v=a%0d%0aSet-Cookie:%20evil=1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 500);
  EXPECT_FALSE(r->Headers.Has("Set-Cookie"));
}

TEST_P(HttpServer, SecurityHeadersOnEveryAnswerUnlessTheHandlerChoseItsOwn) {
  TEchoServer s(TEchoServer::Small(), [](const THttpRequest& req, THttpResponse& res) {
    if (req.Path() == "/own") {
      res.SetHeader("Content-Security-Policy", "default-src 'none'");
      res.SetHeader("Cache-Control", "public, max-age=60");
    }
    if (req.Path() == "/missing") SetErrorPage(res, 404);
  });
  const std::string csp =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
      "data:; frame-ancestors 'none'; form-action 'self'; base-uri 'none'";
  struct {
    std::string Request;
    int Status;
    std::string Csp;
    std::string Cache;
  } cases[] = {
      {RawRequest("GET", "/"), 200, csp, "no-store"},
      {RawRequest("GET", "/missing"), 404, csp, "no-store"},
      {RawRequest("GET", "/../x"), 400, csp, "no-store"},
      {"BAD\r\n\r\n", 400, csp, "no-store"},
      {RawRequest("GET", "/own"), 200, "default-src 'none'", "public, max-age=60"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Request);
    TTestConnection c(s.Port());
    c.Send(tc.Request);
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, tc.Status);
    EXPECT_EQ(r->Header("Content-Security-Policy"), tc.Csp);
    EXPECT_EQ(r->Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r->Header("Referrer-Policy"), "same-origin");
    EXPECT_EQ(r->Header("X-Frame-Options"), "DENY");
    EXPECT_EQ(r->Header("Cache-Control"), tc.Cache);
    std::string_view date = r->Header("Date");  // "Tue, 15 Nov 1994 08:12:31 GMT"
    EXPECT_EQ(date.size(), 29u) << date;
    EXPECT_TRUE(date.ends_with(" GMT")) << date;
  }
}

TEST_P(HttpServer, HeadAnswersWithTheLengthButNoBody) {
  TEchoServer s;
  TTestConnection c(s.Port());
  c.Send(RawRequest("HEAD", "/abc"));
  auto head = c.Read(/*forHead=*/true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Status, 200);
  EXPECT_EQ(head->Header("Content-Length"), std::to_string(std::string("HEAD /abc").size()));
  // Had a body been sent, it would be taken for the next answer's status line.
  auto next = c.Get("/after");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Body, "GET /after");
}

TEST_P(HttpServer, PassesTheRequestPartsToTheHandler) {
  TWebServerConfig config = TEchoServer::Small();
  std::promise<THttpRequest> seen;
  TEchoServer s(config, [&](const THttpRequest& req, THttpResponse& res) { seen.set_value(req); });
  TTestConnection c(s.Port());
  c.Send(RawRequest("POST", "/form/a%20b?x=1&y=%C3%A9",
                    "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                    "Cookie: zamsid=abc; other=\"q\"\r\nX-Forwarded-Proto: https\r\n",
                    "name=J%C3%BCrgen+M&_csrf=t0k&empty="));
  auto r = c.Read();
  ASSERT_TRUE(r);
  THttpRequest req = seen.get_future().get();
  EXPECT_EQ(req.Method(), "POST");
  EXPECT_EQ(req.Path(), "/form/a b");
  EXPECT_EQ(req.QueryParam("y"), "\xC3\xA9");
  EXPECT_EQ(req.FormField("name"), "J\xC3\xBCrgen M");
  EXPECT_EQ(req.FormField("empty"), "");
  EXPECT_EQ(req.FormField("absent"), std::nullopt);
  EXPECT_EQ(req.Cookie("zamsid"), "abc");
  EXPECT_EQ(req.Cookie("other"), "q");
  EXPECT_EQ(req.Header("content-type"), "application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(req.RemoteAddress(), "127.0.0.1");
  EXPECT_FALSE(req.IsHttps()) << "X-Forwarded-Proto believed from a peer that is no proxy";
}

TEST_P(HttpServer, BelievesForwardedProtoOnlyFromTrustedProxies) {
  struct {
    const char* Header;
    bool Https;
  } cases[] = {
      {"X-Forwarded-Proto: https\r\n", true},
      {"X-Forwarded-Proto: HTTPS, http\r\n", true},
      {"X-Forwarded-Proto: http\r\n", false},
      {"", false},
  };
  TWebServerConfig config = TEchoServer::Small();
  config.TrustedProxies = {"127.0.0.1"};
  TEchoServer s(config, [](const THttpRequest& req, THttpResponse& res) {
    res.SetBody(req.IsHttps() ? "https" : "http");
  });
  TTestConnection c(s.Port());
  for (const auto& tc : cases) {
    auto r = c.Get("/", tc.Header);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body, tc.Https ? "https" : "http") << tc.Header;
  }
}

TEST_P(HttpServer, AnswersExpectContinueBeforeTheBody) {
  TEchoServer s(TEchoServer::Small(),
                [](const THttpRequest& req, THttpResponse& res) { res.SetBody(req.Body()); });
  TTestConnection c(s.Port());
  c.Send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
  auto cont = c.Read();
  ASSERT_TRUE(cont);
  EXPECT_EQ(cont->Status, 100);
  c.Send("hello");
  auto r = c.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, "hello");
}

TEST_P(HttpServer, CutsOffASlowRequest) {
  TWebServerConfig config = TEchoServer::Small();
  config.RequestTimeout = std::chrono::milliseconds(200);
  TEchoServer s(config);
  struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"header never ends", "GET / HTTP/1.1\r\nHost: h\r\nX-Slow: "},
      {"body never ends", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nabc"},
      {"nothing at all", ""},
  };
  for (const auto& tc : cases) {
    TTestConnection c(s.Port());
    c.Send(tc.Bytes);
    EXPECT_FALSE(c.Read()) << tc.Name;  // the connection ends without an answer
    ExpectServedFresh(s.Port());
  }
  EXPECT_EQ(s.Calls, 3);
}

TEST_P(HttpServer, ClosesAnIdleKeepAliveConnectionAfterTheIdleTimeout) {
  TWebServerConfig config = TEchoServer::Small();
  config.IdleTimeout = std::chrono::milliseconds(200);
  TEchoServer s(config);
  TTestConnection c(s.Port());
  ASSERT_TRUE(c.Get("/"));
  EXPECT_TRUE(c.ClosedByPeer());
}

TEST_P(HttpServer, RefusesConnectionsPastTheBoundWith503) {
  TWebServerConfig config = TEchoServer::Small();
  config.MaxConnections = 2;
  TEchoServer s(config);
  auto first = std::make_unique<TTestConnection>(s.Port());
  TTestConnection second(s.Port());
  // An answer proves the server holds the connection.
  ASSERT_EQ(first->Get("/")->Status, 200);
  ASSERT_EQ(second.Get("/")->Status, 200);
  {
    TTestConnection third(s.Port());
    auto r = third.Read();  // the refusal comes without a request
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 503);
    EXPECT_TRUE(third.ClosedByPeer());
  }
  // The held connections are unharmed, and a freed place is given to the next client.
  EXPECT_EQ(second.Get("/again")->Status, 200);
  first.reset();
  std::optional<TRawResponse> r;
  for (int attempt = 0; attempt < 200; ++attempt) {
    TTestConnection next(s.Port());
    r = next.Get("/");
    if (r && r->Status == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
}

TEST_P(HttpServer, StopLetsTheRequestInFlightFinishAndClosesIdleConnections) {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  TEchoServer s(TEchoServer::Small(), [&](const THttpRequest& req, THttpResponse& res) {
    if (req.Path() == "/slow") {
      std::unique_lock lock(m);
      entered = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    }
    res.SetBody("done " + req.Path());
  });
  TTestConnection idle(s.Port());
  ASSERT_TRUE(idle.Get("/warm"));
  TTestConnection busy(s.Port());
  busy.Send(RawRequest("GET", "/slow"));
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  std::thread stopper([&] { s.Server.Stop(); });
  EXPECT_TRUE(idle.ClosedByPeer());
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  auto r = busy.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
  EXPECT_EQ(r->Body, "done /slow");
  EXPECT_EQ(r->Header("Connection"), "close");
  EXPECT_TRUE(busy.ClosedByPeer());
  busy.ShutdownSend();
  stopper.join();
  EXPECT_EQ(s.Server.ConnectionCount(), 0u);
  EXPECT_THROW(TTestConnection(s.Port()), std::runtime_error);
  s.Server.Stop();  // again: nothing happens
}

TEST_P(HttpServer, StartFailsOnAPortInUse) {
  TEchoServer s;
  TWebServerConfig config = TEchoServer::Small();
  config.Port = s.Port();
  THttpServer other(config, [](const THttpRequest&, THttpResponse&) {});
  EXPECT_THROW(other.Start(), Exception);
}

}  // namespace

namespace {

TEST_P(HttpServer, RunUntilSignalReturnsWhenStoppedFromAnotherThread) {
  TEchoServer s;
  auto running = std::async(std::launch::async, [&] { s.Server.RunUntilSignal(); });
  ExpectServedFresh(s.Port());
  s.Server.Stop();
  running.get();
  EXPECT_THROW(TTestConnection(s.Port()), std::runtime_error);
}

TEST_P(HttpServer, StopFromInsideTheHandlerIsRefusedNotADeadlock) {
  THttpServer* self = nullptr;
  TEchoServer s(TEchoServer::Small(), [&](const THttpRequest&, THttpResponse&) { self->Stop(); });
  self = &s.Server;
  TTestConnection c(s.Port());
  auto r = c.Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 500);
  EXPECT_TRUE(c.Get("/"));  // still running
}

}  // namespace

namespace {

// Seeded noise and mangled requests: whatever arrives, the server answers or hangs up, and
// goes on serving.
TEST_P(HttpServer, SurvivesNoiseAndMangledRequests) {
  TEchoServer s;
  std::mt19937 rng(12345);
  const std::string good = RawRequest("POST", "/a?b=c",
                                      "Content-Type: application/x-www-form-urlencoded\r\n"
                                      "Cookie: zamsid=x\r\n",
                                      "k=v&l=%41");
  for (int i = 0; i < 300; ++i) {
    std::string bytes;
    if (i % 3 == 0) {
      bytes.resize(rng() % 200);
      for (char& c : bytes) c = static_cast<char>(rng());
    } else {
      bytes = good;
      for (int flips = 1 + rng() % 4; flips > 0; --flips)
        bytes[rng() % bytes.size()] = static_cast<char>(rng());
      if (i % 3 == 2) bytes.resize(rng() % bytes.size());
    }
    TTestConnection c(s.Port());
    c.Send(bytes);
    c.ShutdownSend();
    while (auto r = c.Read()) EXPECT_TRUE(r->Status == 200 || r->Status >= 400) << r->Status;
  }
  ExpectServedFresh(s.Port());
}

}  // namespace

namespace {

TEST_P(HttpServer, ServesManyClientsAtOnce) {
  TWebServerConfig config = TEchoServer::Small();
  config.Threads = 4;
  TEchoServer s(config);
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t)
    clients.emplace_back([&, t] {
      TTestConnection c(s.Port());
      for (int i = 0; i < 50; ++i) {
        const std::string path = "/c" + std::to_string(t) + "/" + std::to_string(i);
        auto r = c.Get(path);
        if (!r || r->Status != 200 || r->Body != "GET " + path) ++wrong;
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(s.Calls, 400);
}

}  // namespace

namespace {

// With a handler pool, a handler that takes its time holds up no other connection, even
// with a single loop.
TEST(HttpServerHandlerPool, QuickAnswersFlowWhileAHandlerIsBusy) {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  TWebServerConfig config;
  config.Threads = 1;
  config.HandlerThreads = 2;
  THttpServer server(config, [&](const THttpRequest& req, THttpResponse& res) {
    if (req.Path() == "/slow") {
      std::unique_lock lock(m);
      entered = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    }
    res.SetBody(req.Path());
  });
  server.Start();
  TTestConnection slow(server.Port()), quick(server.Port());
  slow.Send(RawRequest("GET", "/slow"));
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  auto q = quick.Get("/quick");  // the one loop is free: no handler runs on it
  ASSERT_TRUE(q);
  EXPECT_EQ(q->Body, "/quick");
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  auto r = slow.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, "/slow");
}

}  // namespace

namespace {

// The defaults are part of the security posture: loopback only, bounded input, sessions
// that end.
TEST(WebServerConfig, DefaultsAreTheSafeOnes) {
  TWebServerConfig c;
  EXPECT_EQ(c.Address, "127.0.0.1");
  EXPECT_EQ(c.MaxHeaderBytes, 16u * 1024);
  EXPECT_EQ(c.MaxBodyBytes, 1024u * 1024);
  EXPECT_GT(c.MaxConnections, 0u);
  EXPECT_TRUE(c.TrustedProxies.empty());
  EXPECT_EQ(c.Session.CookieName, "zamsid");
  EXPECT_EQ(c.Session.IdleTimeout, std::chrono::minutes(30));
  EXPECT_EQ(c.Session.AbsoluteTimeout, std::chrono::hours(12));
  EXPECT_GT(c.Session.MaxSessions, 0u);
}

}  // namespace
