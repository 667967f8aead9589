// One client may not take the whole server: its open connections are bounded by a share of
// their own, and a client too slow to send its request is dropped. A real server on
// 127.0.0.1; "another client" connects from 127.0.0.2 (all of 127/8 is loopback on Linux).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/http/HttpServer.h"
#include "tests/platform/web/http/TestClient.h"

using namespace std::chrono_literals;

namespace {

THttpHandler Hello() {
  return [](const THttpRequest& req, THttpResponse& res) {
    res.SetContentType("text/plain");
    res.SetBody("hello " + req.RemoteAddress());
  };
}

TWebServerConfig Small() {
  TWebServerConfig c;
  c.Threads = 2;
  return c;
}

// A plain socket from a chosen source address, for what TTestConnection does not do:
// another client's address, and watching for the server to close while trickling bytes.
class TRawClient {
 public:
  TRawClient(const char* from, std::uint16_t port) {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (FFd < 0) throw std::runtime_error("socket");
    timeval tv{10, 0};  // a safety net against a hang
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(FFd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
      ::close(FFd);
      throw std::runtime_error("connect failed");
    }
  }
  ~TRawClient() { ::close(FFd); }
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  void Send(std::string_view bytes) { ::send(FFd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  // Reads one whole answer (the server sends Content-Length) and returns its status;
  // nullopt when the connection ends without one.
  std::optional<int> Status() {
    std::string got;
    std::size_t end;
    while ((end = got.find("\r\n\r\n")) == std::string::npos)
      if (!Fill(got)) return std::nullopt;
    if (!got.starts_with("HTTP/1.")) return std::nullopt;
    std::size_t length = 0;
    const std::size_t field = got.find("Content-Length: ");
    if (field != std::string::npos && field < end) length = std::stoul(got.substr(field + 16));
    while (got.size() < end + 4 + length)
      if (!Fill(got)) return std::nullopt;
    return std::stoi(got.substr(9, 3));
  }

  // Sends `bytes` one at a time, `gap` apart (then waits on), until the server closes the
  // connection or `limit` passes. True when the server closed it without answering.
  bool TrickleUntilClosed(std::string_view bytes, std::chrono::milliseconds gap,
                          std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::size_t i = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (i < bytes.size()) Send(bytes.substr(i++, 1));
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(gap.count())) > 0) {
        char c;
        const ssize_t n = ::recv(FFd, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
      }
    }
    return false;
  }

 private:
  bool Fill(std::string& got) {
    char buf[4096];
    const ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int FFd = -1;
};

std::optional<int> GetFrom(const char* from, std::uint16_t port) {
  TRawClient c(from, port);
  c.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  return c.Status();
}

TEST(ConnectionShare, ConnectionsPastTheShareOfAnAddressAreClosedAtOnce) {
  TWebServerConfig config = Small();
  config.MaxConnectionsPerAddress = 8;
  config.MaxConnections = 12;  // the slow client alone would fill it without the share
  THttpServer server(config, Hello());
  server.Start();

  // Eight connections that hold their place: answered once, then half of a request each.
  std::vector<std::unique_ptr<TTestConnection>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(std::make_unique<TTestConnection>(server.Port()));
    ASSERT_EQ(held.back()->Get("/")->Status, 200) << i;
    held.back()->Send("GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  // Twelve more from the same address: each is closed at once, without an answer.
  for (int i = 0; i < 12; ++i) {
    TTestConnection extra(server.Port());
    extra.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_FALSE(extra.Read()) << i;
  }
  // Another client is served while the slow one holds its share.
  EXPECT_EQ(GetFrom("127.0.0.2", server.Port()), 200);

  // A place given back is a place for the next connection of that address.
  held.pop_back();
  std::optional<TRawResponse> r;
  for (int attempt = 0; attempt < 200 && !(r && r->Status == 200); ++attempt) {
    TTestConnection next(server.Port());
    r = next.Get("/");
    if (!r) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
}

TEST(ConnectionShare, ATrustedProxyIsNotHeldToTheShare) {
  TWebServerConfig config = Small();
  config.MaxConnectionsPerAddress = 2;
  config.TrustedProxies = {"127.0.0.1"};
  THttpServer server(config, Hello());
  server.Start();
  std::vector<std::unique_ptr<TTestConnection>> open;
  for (int i = 0; i < 6; ++i) {
    open.push_back(std::make_unique<TTestConnection>(server.Port()));
    auto r = open.back()->Get("/", "X-Forwarded-For: 198.51.100.4\r\n");
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->Status, 200);
  }
}

TEST(ConnectionShare, AHeaderSentTooSlowlyIsDroppedAfterTheHeaderTimeout) {
  TWebServerConfig config = Small();
  config.HeaderTimeout = 300ms;  // the other limits stay long: this one must act alone
  config.RequestTimeout = 60s;
  config.IdleTimeout = 60s;
  std::atomic<int> calls{0};
  THttpServer server(config, [&](const THttpRequest& req, THttpResponse& res) {
    ++calls;
    Hello()(req, res);
  });
  server.Start();
  {
    // Half a request, then a byte now and then: it never gets the time it hopes for.
    TRawClient c("127.0.0.1", server.Port());
    c.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(
        c.TrickleUntilClosed("X-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 50ms, 10s));
  }
  {
    // On a keep-alive connection the wait for the next request is not part of it...
    TRawClient c("127.0.0.1", server.Port());
    c.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    ASSERT_EQ(c.Status(), 200);
    std::this_thread::sleep_for(600ms);
    // The first answer's body may still be unread: the next status line is what matters.
    c.Send("GET /again HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(c.Status(), 200);
    // ...but the next request's header is held to it once it has begun.
    c.Send("GET / HTTP/1.1\r\n");
    EXPECT_TRUE(c.TrickleUntilClosed("Host: 127.0.0.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaa", 50ms, 10s));
  }
  EXPECT_EQ(calls, 2);
}

TEST(ConnectionShare, ABodySentBelowTheMinimumRateIsDropped) {
  TWebServerConfig config = Small();
  config.HeaderTimeout = 300ms;
  config.MinBodyBytesPerSecond = 1000;
  config.RequestTimeout = 60s;
  std::atomic<int> calls{0};
  THttpServer server(config, [&](const THttpRequest& req, THttpResponse& res) {
    ++calls;
    res.SetBody(std::to_string(req.Body().size()));
  });
  server.Start();
  {
    TRawClient c("127.0.0.1", server.Port());
    c.Send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n");
    // About 20 bytes a second, far below the minimum.
    EXPECT_TRUE(c.TrickleUntilClosed(std::string(1000, 'x'), 50ms, 10s));
  }
  {
    // A body that keeps up is received whole.
    TTestConnection c(server.Port());
    c.Send(RawRequest("POST", "/", {}, std::string(200000, 'y')));
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body, "200000");
  }
  EXPECT_EQ(calls, 1);
}

}  // namespace
