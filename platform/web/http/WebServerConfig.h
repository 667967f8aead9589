#pragma once
// Settings of the HTTP server and of the session store, with their defaults. An application
// fills one TWebServerConfig and hands it to THttpServer and TWebSessionStore.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TWebSessionConfig {
  // Name of the session cookie.
  std::string CookieName = "zamsid";
  // A session unused for this long is gone.
  std::chrono::seconds IdleTimeout = std::chrono::minutes(30);
  // A session older than this is gone however busy it is: the user signs in again.
  std::chrono::seconds AbsoluteTimeout = std::chrono::hours(12);
  // At most this many live sessions. Past it, creating one evicts the least recently used
  // session that no request is using at that moment; when every session is in use, Create
  // refuses (returns null) and the application answers 503. Eviction keeps active users
  // working during a flood of new sessions, at the price of the longest-idle ones.
  std::size_t MaxSessions = 100000;
};

struct TWebServerConfig {
  // Address to listen on. Loopback by default: put a TLS proxy in front for the world.
  std::string Address = "127.0.0.1";
  // 0 picks a free port; THttpServer::Port() tells which.
  std::uint16_t Port = 0;
  // Threads, each with its own event loop that runs network I/O and the handler for the
  // connections dealt to it; 0 means one per core.
  unsigned Threads = 0;
  // 0: the handler runs on the connection's loop (fastest; a slow handler holds up the
  // other connections of that loop). N > 0: handlers run on a separate pool of N threads and
  // the loops only move bytes, so icons and other quick answers flow while a heavy page is
  // being built.
  unsigned HandlerThreads = 0;
  // Request line plus header fields; past it the answer is 431.
  std::size_t MaxHeaderBytes = 16 * 1024;
  // Request body; past it the answer is 413.
  std::size_t MaxBodyBytes = 1024 * 1024;
  // Open connections; a connection past it gets 503 and is closed.
  std::size_t MaxConnections = 1024;
  // Time to receive a whole request (header and body) once its first byte may arrive; a
  // slow sender is cut off after it.
  std::chrono::milliseconds RequestTimeout = std::chrono::seconds(30);
  // How long a keep-alive connection may wait for its next request.
  std::chrono::milliseconds IdleTimeout = std::chrono::seconds(60);
  // Time to send one answer.
  std::chrono::milliseconds WriteTimeout = std::chrono::seconds(30);
  // Stop() lets requests in flight finish for up to this long, then cuts connections.
  std::chrono::milliseconds ShutdownTimeout = std::chrono::seconds(10);
  // Peers (IP addresses in text form) whose X-Forwarded-Proto header is believed, so a TLS
  // proxy in front can say the browser used https (Secure cookies, Origin checks).
  std::vector<std::string> TrustedProxies;
  // Session settings, read by TWebSessionStore.
  TWebSessionConfig Session;
};
