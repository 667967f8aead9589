#pragma once
// What the server makes of a request's bytes, without a socket: the same checks, parser and
// decoding as a connection runs, in one call. For the request fuzzer and for tests that
// want the decision on exact bytes; the server itself reads from the network in pieces.

#include <cstddef>
#include <string_view>

#include "platform/web/http/HttpTypes.h"
#include "platform/web/http/WebServerConfig.h"

namespace detail {

struct TDecodedRequest {
  enum TOutcome {
    Accepted,    // a whole request the handler would be given: Request
    Refused,     // answered with Status (and Why) instead of reaching the handler
    Incomplete,  // the bytes end before the request does: the server would wait for more
    Dropped,     // the server would close without an answer (the client's end came first)
  };
  TOutcome Outcome = Incomplete;
  int Status = 0;
  std::string Why;
  // After a refusal of the framing kind the connection is closed; a 400 of the decoding kind
  // (target, query, form, Host) leaves it open, as does a request that asks to keep it.
  bool KeepAlive = false;
  // Bytes of the input this request took (the next request on the connection begins there).
  std::size_t Consumed = 0;
  THttpRequest Request;  // Outcome == Accepted only
};

// Decodes the first request in `wire`. `endOfInput`: the client has closed its side after
// these bytes (a head cut short is then answered as the server answers it).
TDecodedRequest DecodeRequest(std::string_view wire, const TWebServerConfig& config,
                              const std::string& remote, bool trustedPeer, bool endOfInput);

}  // namespace detail
