#pragma once
// One line per request, for the operator: when (UTC), who (the client's address), what
// (method and path, never the query), the status, the body's bytes, how long it took in
// milliseconds, and a short digest of the session id (8 hex digits) to follow one session
// through the log. Never the session id itself, a cookie, a token or a password.
//
//   plain: 2026-01-02T03:04:05.678Z 192.0.2.7 POST /zam/event 200 1832 4.210 9f3ac1d2
//   json:  {"time":"2026-01-02T03:04:05.678Z","client":"192.0.2.7","method":"POST",
//           "path":"/zam/event","status":200,"bytes":1832,"ms":4.210,"session":"9f3ac1d2"}
// A request without a session shows "-" (plain) or "" (json) for it. An answer the client
// did not wait for shows its status as written, followed by "!" in plain and
// "aborted":true in json.
//
// Each line goes out in one write(2) call on the calling (network) thread: no lock, no
// buffer shared between threads, and lines of different threads never interleave.

#include <string>
#include <string_view>

#include "platform/web/http/HttpExchange.h"

enum class TRequestLogFormat { Plain, Json };

// "plain" or "json"; false for anything else.
bool ParseRequestLogFormat(std::string_view text, TRequestLogFormat& format);

// The first 8 hex digits of a digest of the session id ("" for no id): the same id gives
// the same tag, and the tag tells nothing about the id.
std::string SessionTag(std::string_view sessionId);

// The line for one exchange, with its "\n".
std::string FormatRequestLine(const THttpExchange& exchange, TRequestLogFormat format);

class TRequestLog {
 public:
  // fd: where the lines go (standard output by default); not closed.
  explicit TRequestLog(TRequestLogFormat format, int fd = 1) : FFormat(format), FFd(fd) {}
  // Call from THttpServer's observer.
  void Write(const THttpExchange& exchange) const;

 private:
  const TRequestLogFormat FFormat;
  const int FFd;
};
