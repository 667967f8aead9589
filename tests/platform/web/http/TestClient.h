#pragma once
// A tiny blocking HTTP/1.1 client on plain sockets, so the server tests send exactly the
// bytes they mean (malformed ones too) to a real server on 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"
#include "platform/web/http/HttpTypes.h"

struct TRawResponse {
  int Status = 0;
  THttpHeaders Headers;
  std::string Body;
  std::string_view Header(std::string_view name) const { return Headers.Get(name); }
};

class TTestConnection {
 public:
  // Connects to 127.0.0.1:port; throws when nobody listens.
  explicit TTestConnection(std::uint16_t port) {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (FFd < 0) throw std::runtime_error("socket");
    // A safety net so a broken server fails the test instead of hanging it.
    timeval tv{20, 0};
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(FFd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(FFd);
      FFd = -1;
      throw std::runtime_error("connect failed");
    }
  }
  ~TTestConnection() {
    if (FFd >= 0) ::close(FFd);
  }
  TTestConnection(const TTestConnection&) = delete;
  TTestConnection& operator=(const TTestConnection&) = delete;

  // Sends everything it can; a server that already closed makes the rest go nowhere.
  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(FFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads one response; nullopt when the connection ends before a whole one arrived.
  std::optional<TRawResponse> Read(bool forHead = false) {
    std::size_t end;
    while ((end = FBuf.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return std::nullopt;
    std::string_view head(FBuf.data(), end);
    TRawResponse r;
    std::size_t lineEnd = head.find("\r\n");
    std::string_view statusLine = head.substr(0, lineEnd);
    if (statusLine.size() < 12 || !statusLine.starts_with("HTTP/1.")) return std::nullopt;
    r.Status = std::stoi(std::string(statusLine.substr(9, 3)));
    std::string_view rest = lineEnd == std::string_view::npos ? "" : head.substr(lineEnd + 2);
    while (!rest.empty()) {
      std::size_t e = rest.find("\r\n");
      std::string_view line = rest.substr(0, e);
      rest = e == std::string_view::npos ? "" : rest.substr(e + 2);
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      r.Headers.Add(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    FBuf.erase(0, end + 4);
    std::size_t length = 0;
    if (const std::string* cl = r.Headers.Find("Content-Length")) length = std::stoul(*cl);
    if (forHead || r.Status == 304 || r.Status == 204 || r.Status < 200) length = 0;
    while (FBuf.size() < length)
      if (!Fill()) return std::nullopt;
    r.Body = FBuf.substr(0, length);
    FBuf.erase(0, length);
    return r;
  }

  // One request, one response.
  std::optional<TRawResponse> Get(std::string_view target, std::string_view extraHeaders = {}) {
    Send("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
         std::string(extraHeaders) + "\r\n");
    return Read();
  }

  // True when the server closed the connection (end of stream or reset); reads and drops
  // anything still buffered first.
  bool ClosedByPeer() {
    FBuf.clear();
    char tmp[4096];
    for (;;) {
      ssize_t n = ::recv(FFd, tmp, sizeof tmp, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET || errno == EPIPE;
    }
  }

  // Reads on (an event stream's body, after Read took its head) until `marker` has come;
  // returns what came up to and including it, or nullopt when the connection ended first.
  std::optional<std::string> ReadUntil(std::string_view marker) {
    std::size_t at;
    while ((at = FBuf.find(marker)) == std::string::npos)
      if (!Fill()) return std::nullopt;
    std::string got = FBuf.substr(0, at + marker.size());
    FBuf.erase(0, at + marker.size());
    return got;
  }

  // Half-closes our side, as a client that is done sending.
  void ShutdownSend() { ::shutdown(FFd, SHUT_WR); }

 private:
  bool Fill() {
    char tmp[8192];
    ssize_t n = ::recv(FFd, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    FBuf.append(tmp, static_cast<std::size_t>(n));
    return true;
  }

  int FFd = -1;
  std::string FBuf;
};

// A whole request in wire form with Host and, for a body, Content-Length.
inline std::string RawRequest(std::string_view method, std::string_view target,
                              std::string_view headers = {}, std::string_view body = {}) {
  std::string s = std::string(method) + " " + std::string(target) +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(headers);
  if (!body.empty() || method == "POST")
    s += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  s += "\r\n";
  s += body;
  return s;
}
