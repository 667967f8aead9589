// gzip negotiation and compression of answers, on values (the server tests send it over
// sockets: tests/platform/web/GzipServerTest.cpp).
#include "platform/web/http/Gzip.h"

#include <gtest/gtest.h>

#include "tests/platform/web/http/GzipTestUtil.h"

namespace {

TEST(Gzip, AcceptEncodingDecidesWithItsQValues) {
  struct Case {
    const char* Header;
    bool Accepts;
  } cases[] = {
      {"", false},
      {"gzip", true},
      {"GZIP", true},
      {"x-gzip", true},
      {"deflate, gzip, br", true},
      {"br;q=1.0, gzip;q=0.8", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"gzip;Q=0.0", false},
      {"gzip;q=0.001", true},
      {"gzip;q=1", true},
      {"gzip;q=nonsense", false},
      {"identity", false},
      {"deflate, br", false},
      {"*", true},
      {"*;q=0", false},
      {"gzip;q=0, *", false},  // named refusal wins over the wildcard
      {"*;q=0, gzip", true},
      {"gzipped", false},
      {" , gzip ,", true},
  };
  for (const auto& c : cases) EXPECT_EQ(AcceptsGzip(c.Header), c.Accepts) << c.Header;
}

TEST(Gzip, OnlyTextLikeTypesAreCompressible) {
  for (const char* yes : {"text/html; charset=utf-8", "text/css; charset=utf-8", "TEXT/plain",
                          "text/javascript; charset=utf-8", "application/json", "image/svg+xml"})
    EXPECT_TRUE(IsCompressibleType(yes)) << yes;
  for (const char* no : {"image/gif", "image/png", "image/jpeg", "font/woff2",
                         "application/octet-stream", "application/zip", ""})
    EXPECT_FALSE(IsCompressibleType(no)) << no;
}

TEST(Gzip, CompressedBytesDecompressToTheSame) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "<li id=\"T-" + std::to_string(i) + "\">item</li>";
  const std::string packed = GzipCompress(text);
  EXPECT_LT(packed.size(), text.size() / 4);
  EXPECT_EQ(Gunzip(packed), text);
  EXPECT_EQ(Gunzip(GzipCompress("")), "");
}

TEST(Gzip, AnswerIsCompressedOnlyWhenWorthItAndAccepted) {
  const std::string page(4000, 'a');
  struct Case {
    const char* Type;
    std::size_t Bytes;
    bool Accepted;
    bool Compressed;
    bool Vary;
  } cases[] = {
      {"text/html; charset=utf-8", 4000, true, true, true},
      {"text/html; charset=utf-8", 4000, false, false, true},
      {"text/html; charset=utf-8", kGzipMinBytes, true, false, false},
      {"image/gif", 4000, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + std::to_string(c.Bytes));
    THttpResponse r;
    r.SetContentType(c.Type);
    r.SetBody(page.substr(0, c.Bytes));
    GzipAnswer(r, c.Accepted);
    EXPECT_EQ(r.Headers().Get("Content-Encoding"), c.Compressed ? "gzip" : "");
    EXPECT_EQ(r.Headers().Get("Vary"), c.Vary ? "Accept-Encoding" : "");
    EXPECT_EQ(c.Compressed ? Gunzip(r.Body()) : r.Body(), page.substr(0, c.Bytes));
  }
}

TEST(Gzip, AnswerKeepsItsOwnEncodingAndVary) {
  THttpResponse encoded;
  encoded.SetContentType("text/plain");
  encoded.SetHeader("Content-Encoding", "br");
  encoded.SetBody(std::string(4000, 'b'));
  GzipAnswer(encoded, true);
  EXPECT_EQ(encoded.Headers().Get("Content-Encoding"), "br");
  EXPECT_EQ(encoded.Body(), std::string(4000, 'b'));

  for (const auto& [before, after] :
       {std::pair{"Cookie", "Cookie, Accept-Encoding"},
        std::pair{"accept-encoding", "accept-encoding"}, std::pair{"*", "*"}}) {
    THttpResponse r;
    r.SetHeader("Vary", before);
    AddVaryAcceptEncoding(r);
    EXPECT_EQ(r.Headers().Get("Vary"), after);
  }
}

}  // namespace
