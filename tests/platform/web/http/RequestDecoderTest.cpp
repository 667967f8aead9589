// The server's decision on exact request bytes, without a socket (the path the request fuzzer
// drives): what is handed to the handler, what is refused and how, what waits for more.

#include "platform/web/http/detail/RequestDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using detail::TDecodedRequest;

TWebServerConfig SmallLimits() {
  TWebServerConfig c;
  c.MaxHeaderBytes = 256;
  c.MaxBodyBytes = 16;
  return c;
}

TEST(RequestDecoder, DecidesAsTheServerDoes) {
  const std::string big(300, 'a');
  struct {
    const char* Name;
    std::string Wire;
    bool EndOfInput;
    TDecodedRequest::TOutcome Outcome;
    int Status;
    bool KeepAlive;
    const char* Why;  // part of it
  } cases[] = {
      {"a plain GET", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", false, TDecodedRequest::Accepted, 0,
       true, ""},
      {"HTTP/1.0 closes", "GET / HTTP/1.0\r\n\r\n", false, TDecodedRequest::Accepted, 0, false, ""},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", false, TDecodedRequest::Refused, 400, true,
       "exactly one Host"},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", false, TDecodedRequest::Refused,
       400, true, "exactly one Host"},
      {"a .. segment", "GET /a/%2e%2e/b HTTP/1.1\r\nHost: a\r\n\r\n", false,
       TDecodedRequest::Refused, 400, true, ".."},
      {"a query that is not UTF-8", "GET /?q=%C0%AF HTTP/1.1\r\nHost: a\r\n\r\n", false,
       TDecodedRequest::Refused, 400, true, "query"},
      {"a folded line", "GET / HTTP/1.1\r\nHost: a\r\nX: 1\r\n 2\r\n\r\n", false,
       TDecodedRequest::Refused, 400, false, "white space"},
      {"length and chunked",
       "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
       false, TDecodedRequest::Refused, 400, false, "both"},
      {"not HTTP", "\x01\x02 / HTTP/1.1\r\n\r\n", false, TDecodedRequest::Refused, 400, false,
       "not valid HTTP"},
      {"a head over the limit", "GET /" + big + " HTTP/1.1\r\nHost: a\r\n\r\n", false,
       TDecodedRequest::Refused, 431, false, "header"},
      {"a head over the limit, unfinished", "GET /" + big, false, TDecodedRequest::Refused, 431,
       false, "header"},
      {"a length over the limit", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 17\r\n\r\n", false,
       TDecodedRequest::Refused, 413, false, "body"},
      {"a head still coming", "GET / HTTP/1.1\r\nHo", false, TDecodedRequest::Incomplete, 0, false,
       ""},
      {"a head cut short", "GET / HTTP/1.1\r\nHo", true, TDecodedRequest::Dropped, 0, false, ""},
      {"a body still coming", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nab", false,
       TDecodedRequest::Incomplete, 0, false, ""},
      {"a body cut short", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nab", true,
       TDecodedRequest::Dropped, 0, false, ""},
      {"nothing", "", true, TDecodedRequest::Dropped, 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TDecodedRequest d =
        detail::DecodeRequest(c.Wire, SmallLimits(), "127.0.0.1", false, c.EndOfInput);
    EXPECT_EQ(d.Outcome, c.Outcome);
    EXPECT_EQ(d.Status, c.Status);
    if (c.Outcome == TDecodedRequest::Accepted || c.Outcome == TDecodedRequest::Refused) {
      EXPECT_EQ(d.KeepAlive, c.KeepAlive);
    }
    EXPECT_NE(d.Why.find(c.Why), std::string::npos) << d.Why;
  }
}

TEST(RequestDecoder, DecodesTheRequestAndStopsWhereTheNextBegins) {
  const std::string first =
      "POST /zam/event?x=%E2%82%AC HTTP/1.1\r\nHost: a\r\nCookie: s=1; t=\"2\"\r\n"
      "X-Forwarded-Proto: https\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Transfer-Encoding: chunked\r\n\r\n4\r\na=b+\r\n3\r\n&c=\r\n0\r\n\r\n";
  const std::string wire = first + "GET /next HTTP/1.1\r\nHost: a\r\n\r\n";
  for (bool trusted : {false, true}) {
    SCOPED_TRACE(trusted);
    const TDecodedRequest d =
        detail::DecodeRequest(wire, TWebServerConfig{}, "10.0.0.1", trusted, false);
    ASSERT_EQ(d.Outcome, TDecodedRequest::Accepted) << d.Why;
    EXPECT_EQ(d.Consumed, first.size());
    const THttpRequest& r = d.Request;
    EXPECT_EQ(r.Method(), "POST");
    EXPECT_EQ(r.Path(), "/zam/event");
    EXPECT_EQ(r.QueryParam("x"), "\u20ac");
    EXPECT_EQ(r.Cookie("t"), "2");
    EXPECT_EQ(r.FormField("a"), "b ");
    EXPECT_EQ(r.FormField("c"), "");
    EXPECT_EQ(r.RemoteAddress(), "10.0.0.1");
    EXPECT_EQ(r.IsHttps(), trusted);  // X-Forwarded-Proto counts from a trusted peer only
  }
  const TDecodedRequest next = detail::DecodeRequest(std::string_view(wire).substr(first.size()),
                                                     TWebServerConfig{}, "10.0.0.1", false, true);
  ASSERT_EQ(next.Outcome, TDecodedRequest::Accepted);
  EXPECT_EQ(next.Request.Path(), "/next");
}

}  // namespace
