#pragma once
// One request and its answer as the server saw them, for a request log and for metrics
// (THttpServer::SetObserver). Views into the connection's own copies: valid during the
// observer's call only.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/http/HttpTypes.h"

struct THttpExchange {
  // The method and the target's path, without the query (which may carry anything the
  // client put there); "-" for an answer to no readable request (a refusal).
  std::string_view Method;
  std::string_view Path;
  // The browser's address (ClientAddress: a trusted proxy's X-Forwarded-For counts).
  std::string_view Client;
  // The session id the answer belongs to: the one it set (a new or renewed session), else
  // the one the request carried; "" for none. Secret: an observer keeps at most a digest.
  std::string_view SessionId;
  int Status = 0;
  std::size_t Bytes = 0;  // of the body
  // From the request's first byte (a connection's first request: from the accept) to the
  // answer's last byte handed to the network.
  std::chrono::steady_clock::duration Elapsed{};
  bool Written = false;  // false: the client went away before it got the whole answer
};

namespace detail {

// What a connection keeps of its current request for the observer.
class TExchangeNote {
 public:
  // cookieName: the session cookie's (TWebSessionConfig::CookieName).
  void Begin(const THttpRequest& request, const std::vector<std::string>& trustedProxies,
             std::string_view cookieName);
  void Answer(const THttpResponse& response, std::size_t bodyBytes, std::string_view cookieName);
  // The exchange (its views point into this note and into peer, the connection's address
  // for an answer to no request).
  THttpExchange Take(std::chrono::steady_clock::time_point start, bool written,
                     std::string_view peer);
  void Clear();

 private:
  std::string FMethod;
  std::string FPath;
  std::string FClient;
  std::string FSession;
  int FStatus = 0;
  std::size_t FBytes = 0;
};

}  // namespace detail
