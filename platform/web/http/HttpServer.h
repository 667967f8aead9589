#pragma once
// The HTTP/1.1 server of the web framework: a listener and one session per connection,
// spread over one event loop per thread; keep-alive, limits on what a client may send and
// how long it may take, and graceful shutdown. The application plugs in one handler for
// every request; it runs on the thread of the connection's loop.
//
// What it refuses, it answers with a small HTML page and closes the connection:
//   431 header too large, 413 body too large, 400 malformed HTTP or a bad target,
//   503 past the connection bound, 500 when the handler throws (no details leak).
// What it drops without a word: a connection past its address's share
// (MaxConnectionsPerAddress), a client whose header takes longer than HeaderTimeout or whose
// body falls below MinBodyBytesPerSecond, anything past RequestTimeout.
// Every answer carries the security headers (CSP, nosniff, Referrer-Policy, X-Frame-Options)
// unless the handler set a header of that name itself.
//
// Thread safety: Start, Stop, Port and ConnectionCount may be called from any thread;
// Stop and the destructor must not be called from inside the handler.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/web/http/HttpExchange.h"
#include "platform/web/http/HttpTypes.h"
#include "platform/web/http/WebServerConfig.h"

// Called on a server thread, possibly on several at once for different connections. It
// fills the response; an exception becomes a 500 page and is reported to OnError. While it
// runs, the other connections of its thread wait: keep it short or hand long work off.
using THttpHandler = std::function<void(const THttpRequest&, THttpResponse&)>;

// How a THttpAsyncHandler answers, once, from any thread: Send the response, or Fail with
// what went wrong (a 500 page; the text goes to OnError). Copies share the one answer; what
// comes after the first call is ignored.
struct THttpResponder {
  std::function<void(THttpResponse)> Send;
  std::function<void(std::exception_ptr)> Fail;
};

// A handler that may answer later, from another thread (e.g. after queueing the request
// behind others): the thread that called it is free as soon as it returns. An exception it
// throws counts as Fail.
using THttpAsyncHandler = std::function<void(THttpRequest, THttpResponder)>;

// Answers that need no handler (static files, their 304s, health checks): called on the network thread for
// every request before the handler, it fills the response and returns true, or returns false
// (response left alone) to pass the request on. It must not block: the connection's loop
// waits for it. An exception becomes a 500 page, as the handler's does. Their answers go out
// as they are (TWebServerConfig::Gzip does not touch them): compress them once, ahead.
using THttpStaticAnswers = std::function<bool(const THttpRequest&, THttpResponse&)>;

// Told of every answer once it is written (or the client went away), on the connection's
// loop: a request log, metrics. Must be quick and must not throw.
using THttpObserver = std::function<void(const THttpExchange&)>;

namespace detail {
class THttpServerImpl;
}

class THttpServer {
 public:
  THttpServer(TWebServerConfig config, THttpHandler handler);
  THttpServer(TWebServerConfig config, THttpAsyncHandler handler);
  // Stops (see Stop) if still running.
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  const TWebServerConfig& Config() const;

  // Receives the text of a handler's exception and of failures to accept connections.
  // Defaults to printing on stderr. Set before Start.
  void SetOnError(std::function<void(const std::string&)> onError);

  // Answers taken before the handler, on the network thread, so that they skip the hand-off
  // to the handler pool. Set before Start.
  void SetStaticAnswers(THttpStaticAnswers answers);
  // Set before Start.
  void SetObserver(THttpObserver observer);

  // Binds, listens and starts the threads; returns once connections are accepted. Raises
  // Exception when the address cannot be bound. Start after Stop is not supported.
  void Start();
  // The bound port (the one chosen when the setting was 0); 0 before Start.
  std::uint16_t Port() const;
  // Open connections at this moment (for tests and monitoring).
  std::size_t ConnectionCount() const;

  // Graceful stop: no new connections; idle keep-alive connections are closed; requests in
  // flight finish and are answered with "Connection: close"; after ShutdownTimeout whatever
  // is left is cut. Returns when the threads have ended. Idempotent.
  void Stop();

  // Runs `work` on the handler pool (HandlerThreads) and returns true; false, running
  // nothing, when there is no pool or it is not started. `work` must not throw.
  bool Post(std::function<void()> work);

  // For an application's main(): blocks until SIGINT or SIGTERM arrives (or Stop is called
  // from another thread), then stops. Start first.
  void RunUntilSignal();

 private:
  std::unique_ptr<detail::THttpServerImpl> FImpl;
};
