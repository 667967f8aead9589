// The answer's exact bytes, without a socket.

#include "platform/web/http/detail/HttpWire.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

const std::string kSecurity =
    "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self' "
    "'unsafe-inline'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'; "
    "base-uri 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: same-origin\r\n"
    "X-Frame-Options: DENY\r\n";

// The Date line changes every second; the tests see it as a fixed mark.
std::string WithoutDate(std::string head) {
  static const std::regex date(
      "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|"
      "Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d GMT\r\n");
  return std::regex_replace(head, date, "Date: *\r\n");
}

TEST(HttpWire, SerializesTheAnswerWithOurFieldsAndFraming) {
  struct {
    const char* Name;
    int Status;
    THttpFields Fields;
    std::string Body;
    unsigned Version;
    bool Head, Close;
    std::string Expected;
    std::string ExpectedBody;
  } cases[] = {
      {"plain",
       200,
       {{"Content-Type", "text/plain"}},
       "hi",
       11,
       false,
       false,
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + kSecurity +
           "Cache-Control: no-store\r\nDate: *\r\nContent-Length: 2\r\n\r\n",
       "hi"},
      {"head keeps the length",
       200,
       {},
       "hello",
       11,
       true,
       false,
       "HTTP/1.1 200 OK\r\n" + kSecurity +
           "Cache-Control: no-store\r\nDate: *\r\nContent-Length: 5\r\n\r\n",
       ""},
      {"304 has no body or length",
       304,
       {{"ETag", "\"x\""}},
       "ignored",
       11,
       false,
       false,
       "HTTP/1.1 304 Not Modified\r\nETag: \"x\"\r\n" + kSecurity +
           "Cache-Control: no-store\r\nDate: *\r\n\r\n",
       ""},
      {"close",
       404,
       {},
       "",
       11,
       false,
       true,
       "HTTP/1.1 404 Not Found\r\n" + kSecurity +
           "Cache-Control: no-store\r\nDate: *\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       ""},
      {"HTTP/1.0 keep-alive",
       200,
       {},
       "",
       10,
       false,
       false,
       "HTTP/1.1 200 OK\r\n" + kSecurity +
           "Cache-Control: no-store\r\nDate: *\r\nContent-Length: 0\r\nConnection: "
           "keep-alive\r\n\r\n",
       ""},
      {"handler's framing dropped, its own policy and caching kept",
       200,
       {{"content-length", "999"},
        {"Connection", "upgrade"},
        {"Transfer-Encoding", "chunked"},
        {"x-frame-options", "SAMEORIGIN"},
        {"Cache-Control", "max-age=5"},
        {"Date", "yesterday"}},
       "abc",
       11,
       false,
       false,
       "HTTP/1.1 200 OK\r\nx-frame-options: SAMEORIGIN\r\nCache-Control: max-age=5\r\nDate: "
       "yesterday\r\n"
       "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self' "
       "'unsafe-inline'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'; "
       "base-uri 'none'\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: "
       "same-origin\r\nContent-Length: 3\r\n\r\n",
       "abc"},
  };
  for (const auto& tc : cases) {
    THttpResponse res;
    res.SetStatus(tc.Status);
    for (const auto& [n, v] : tc.Fields) res.Headers().Add(n, v);
    res.SetBody(tc.Body);
    ASSERT_TRUE(detail::IsSendable(res)) << tc.Name;
    std::string head = "stale", body = "stale";
    detail::SerializeResponse(res, tc.Version, tc.Head, tc.Close, head, body);
    EXPECT_EQ(WithoutDate(head), tc.Expected) << tc.Name;
    EXPECT_EQ(body, tc.ExpectedBody) << tc.Name;
  }
}

TEST(HttpWire, RefusesWhatCannotBeSent) {
  struct {
    int Status;
    THttpField Field;
    bool Sendable;
  } cases[] = {
      {200, {"X-Ok", "a\tb \"c\""}, true},
      {99, {"X-Ok", "v"}, false},
      {600, {"X-Ok", "v"}, false},
      {200, {"X-Bad", "a\r\nSet-Cookie: x"}, false},
      {200, {"X-Bad", "a\nb"}, false},
      {200, {"X-Bad", std::string("a\0b", 3)}, false},
      {200, {"X-Bad", "a\x7f"}, false},
      {200, {"Bad Name", "v"}, false},
      {200, {"Bad:Name", "v"}, false},
      {200, {"", "v"}, false},
      {200, {"X-Utf8", "J\xC3\xBCrgen"}, true},
  };
  for (const auto& tc : cases) {
    THttpResponse res;
    res.SetStatus(tc.Status);
    res.Headers().Add(tc.Field.first, tc.Field.second);
    EXPECT_EQ(detail::IsSendable(res), tc.Sendable) << tc.Status << " " << tc.Field.first;
  }
}

}  // namespace
