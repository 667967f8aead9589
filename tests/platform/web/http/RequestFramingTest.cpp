// Request heads whose end a proxy in front and this server could read differently: the
// checker on its own, and the server refusing them on the wire without answering what
// follows.

#include <gtest/gtest.h>

#include <atomic>

#include "platform/web/http/HttpServer.h"
#include "platform/web/http/detail/HttpWire.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

struct THeadCase {
  const char* Name;
  std::string Fields;  // the field lines after "POST / HTTP/1.1\r\nHost: h\r\n"
  bool Fault;
};

const THeadCase kHeadCases[] = {
    {"chunked", "Transfer-Encoding: chunked\r\n", false},
    {"chunked in another case", "transfer-encoding: CHUNKED\r\n", false},
    {"gzip then chunked", "Transfer-Encoding: gzip, chunked\r\n", false},
    {"gzip then chunked on two lines", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
     false},
    {"empty list elements", "Transfer-Encoding: , gzip ,, chunked ,\r\n", false},
    {"a length alone", "Content-Length: 3\r\n", false},
    {"no framing fields", "X-A: 1\r\n", false},
    {"white space inside a value", "X-A: a \t b\r\n", false},
    {"gzip", "Transfer-Encoding: gzip\r\n", true},
    {"chunked then gzip", "Transfer-Encoding: chunked, gzip\r\n", true},
    {"chunked then gzip on two lines", "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n",
     true},
    {"xchunked", "Transfer-Encoding: xchunked\r\n", true},
    {"chunked with a parameter", "Transfer-Encoding: chunked;x=1\r\n", false},
    {"empty coding", "Transfer-Encoding:\r\n", true},
    {"chunked twice", "Transfer-Encoding: chunked, chunked\r\n", true},
    {"chunked on two lines", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", true},
    {"length and chunked", "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", true},
    {"chunked and length", "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", true},
    {"folded with a space", "X-A: 1\r\n 2\r\n", true},
    {"folded with a tab", "X-A: 1\r\n\t2\r\n", true},
    {"folded Transfer-Encoding", "Transfer-Encoding: gzip,\r\n chunked\r\n", true},
};

TEST(RequestHead, FaultsAreTheShapesThatCannotBeFramedWithConfidence) {
  for (const auto& tc : kHeadCases) {
    const std::string head = "POST / HTTP/1.1\r\nHost: h\r\n" + tc.Fields + "\r\n";
    EXPECT_EQ(!detail::RequestHeadFault(head).empty(), tc.Fault) << tc.Name;
  }
  // What follows the empty line is body, not a field line.
  EXPECT_TRUE(detail::RequestHeadFault("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\n"
                                       " x\r\n")
                  .empty());
}

// The wire cases: each bad head is followed, in the same packet, by a request that must
// never be answered. Disabled until the connection checks each raw head with
// detail::RequestHeadFault before the parser reads it (HttpServer.cpp): the parser alone
// already refuses a length with chunked and chunked on two lines, but answers the others
// and what follows them.
struct TWireCase {
  const char* Name;
  std::string Head;  // the field lines after "Host: h\r\n"
  std::string Body;  // what the bad request carries before the smuggled one
};

TEST(RequestFraming, BadFramingIsRefusedAndNothingAfterItIsAnswered) {
  const TWireCase cases[] = {
      {"gzip", "Transfer-Encoding: gzip\r\n", ""},
      {"chunked then gzip", "Transfer-Encoding: chunked, gzip\r\n", "0\r\n\r\n"},
      {"xchunked", "Transfer-Encoding: xchunked\r\n", "0\r\n\r\n"},
      {"chunked twice", "Transfer-Encoding: chunked, chunked\r\n", "0\r\n\r\n"},
      {"chunked on two lines", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
       "0\r\n\r\n"},
      {"length and chunked", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"},
      {"chunked and length", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", "0\r\n\r\n"},
      {"folded line", "X-A: 1\r\n folded\r\n", ""},
      {"folded Transfer-Encoding", "Transfer-Encoding: gzip,\r\n chunked\r\n", "0\r\n\r\n"},
  };
  TWebServerConfig config;
  config.Threads = 1;
  std::atomic<int> calls{0};
  THttpServer server(config, [&](const THttpRequest& req, THttpResponse& res) {
    ++calls;
    res.SetContentType("text/plain");
    res.SetBody(req.Path());
  });
  server.SetOnError([](const std::string&) {});
  server.Start();
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Name);
    TTestConnection c(server.Port());
    c.Send("POST / HTTP/1.1\r\nHost: h\r\n" + tc.Head + "\r\n" + tc.Body +
           "GET /smuggled HTTP/1.1\r\nHost: h\r\n\r\n");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 400);
    EXPECT_EQ(r->Header("Connection"), "close");
    // The connection ends without a second answer.
    EXPECT_FALSE(c.Read());
  }
  EXPECT_EQ(calls.load(), 0);
  // The server still serves a well-framed request.
  TTestConnection c(server.Port());
  auto r = c.Get("/fresh");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
  EXPECT_EQ(r->Body, "/fresh");
  server.Stop();
}

}  // namespace
