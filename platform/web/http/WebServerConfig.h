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
  // working during a flood of new sessions, at the price of the longest-idle ones. Only
  // anonymous sessions (nobody signed in) are evicted for a new one, which is always
  // anonymous: a signed-in session leaves by its own expiry, sign-out or removal.
  std::size_t MaxSessions = 100000;
  // At most this many of them anonymous (the lesser of this and MaxSessions counts). A flood
  // of page loads from many addresses churns through this part only, so the room of the
  // signed-in sessions stays theirs.
  std::size_t MaxAnonymousSessions = 25000;
  // New sessions one client address may start per NewSessionWindow (an IPv6 address counts
  // by its /64, which one subscriber usually holds whole). Past it the page load is answered
  // 429 with Retry-After and no session is made. 0 turns the limit off. The address is the
  // peer's, or the one a trusted proxy forwarded (TWebServerConfig::TrustedProxies).
  std::size_t NewSessionsPerAddress = 30;
  std::chrono::seconds NewSessionWindow = std::chrono::seconds(10);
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
  // Compress answers with gzip for clients whose Accept-Encoding allows it: bodies over
  // 1 KiB of text types (pages, scripts, style sheets; never images), with
  // "Vary: Accept-Encoding". Off: every answer goes out as the handler made it.
  bool Gzip = false;
  // Request line plus header fields; past it the answer is 431.
  std::size_t MaxHeaderBytes = 16 * 1024;
  // Request body; past it the answer is 413.
  std::size_t MaxBodyBytes = 1024 * 1024;
  // Open connections; a connection past it gets 503 and is closed.
  std::size_t MaxConnections = 1024;
  // Open connections from one client address (an IPv6 address counts by its /64); one past
  // it is closed at once, without an answer, so that one client holding many connections
  // cannot take the whole of MaxConnections from the others. Peers listed in
  // TrustedProxies are exempt (a proxy carries everybody's connections) and count towards
  // MaxConnections only. 0 turns the share off.
  std::size_t MaxConnectionsPerAddress = 64;
  // Time to receive a request's line and header fields: from the accept for the first
  // request of a connection, from the first byte of the next one on a keep-alive
  // connection. A client too slow to say what it wants is dropped without an answer.
  std::chrono::milliseconds HeaderTimeout = std::chrono::seconds(10);
  // Once the header is in, the body has HeaderTimeout to start and must then keep arriving
  // at this average rate at least (bytes per second); a client that falls behind is
  // dropped. 0: only RequestTimeout bounds the body.
  std::size_t MinBodyBytesPerSecond = 1024;
  // Time to receive a whole request (header and body); a slow sender is cut off after it,
  // whatever the two settings above allow.
  std::chrono::milliseconds RequestTimeout = std::chrono::seconds(30);
  // How long a keep-alive connection may wait for its next request.
  std::chrono::milliseconds IdleTimeout = std::chrono::seconds(60);
  // Time to send one answer.
  std::chrono::milliseconds WriteTimeout = std::chrono::seconds(30);
  // How often an event stream that says nothing gets a comment line, so that a proxy in
  // front (nginx and HAProxy close a silent connection after 60 s by default) keeps it, and
  // a peer that vanished is found. 0: never.
  std::chrono::milliseconds EventStreamHeartbeat = std::chrono::seconds(25);
  // Stop() lets requests in flight finish for up to this long, then cuts connections.
  std::chrono::milliseconds ShutdownTimeout = std::chrono::seconds(10);
  // Peers (IP addresses in text form) whose X-Forwarded-Proto header is believed, so a TLS
  // proxy in front can say the browser used https (Secure cookies, Origin checks), and whose
  // X-Forwarded-For names the client (the per-address limit on new sessions). Their own
  // connections are exempt from MaxConnectionsPerAddress.
  std::vector<std::string> TrustedProxies;
  // Over https (the connection, or a trusted proxy's X-Forwarded-Proto): every Set-Cookie
  // is marked Secure and HttpOnly, whoever made it (HttpsHardening.h). Off: a cookie is as
  // its maker set it (the session cookie is Secure over https either way).
  bool SecureEveryCookie = false;
  // Over https: Strict-Transport-Security with this max-age on every answer; 0: none.
  std::chrono::seconds HstsMaxAge{0};
  // TIWServer answers GET /healthz and /readyz on the network threads (HealthRoutes.h). Off:
  // those paths are the application's like any other.
  bool HealthChecks = false;
  // Session settings, read by TWebSessionStore.
  TWebSessionConfig Session;
};
