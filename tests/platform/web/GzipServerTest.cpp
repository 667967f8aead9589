// gzip negotiation through the real server, over raw sockets: pages and the framework's
// scripts compressed for a client that accepts gzip, identity otherwise, HEAD and 304 in
// step with GET, icons never; and the static answers keeping every header they had.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/foundation/IconResources.h"
#include "platform/web/ServerController.h"
#include "platform/web/http/Gzip.h"
#include "platform/web/http/InternalFiles.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/GzipTestUtil.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

// The user icon under a name and URL of this test's own: the registry is the process's, and
// other tests register their own bytes under the package's names.
constexpr std::string_view kIconUrl = "/gzip-test/user.gif";
void RegisterIcon() {
  static const TResourceEntry kIcons[] = {{"GZIP_TEST_USER_GIF", IconGif(kUserIcon)}};
  gInternalFiles.AddResources(kIcons);
  gInternalFiles.Add("GZIP_TEST_USER_GIF", kIconUrl);
}

TWebServerConfig Config(bool gzip) {
  TWebServerConfig c;
  c.Threads = 2;
  c.Gzip = gzip;
  return c;
}

class GzipServer : public ::testing::Test {
 protected:
  GzipServer() : server(Config(true), [] { return CreateIWForm<TProbeForm>(); }) {
    RegisterIcon();
    server.Start();
  }
  TRawResponse Ask(const std::string& method, const std::string& url,
                   const std::string& headers = {}) {
    TTestConnection c(server.Port());
    c.Send(RawRequest(method, url, headers));
    auto r = c.Read(method == "HEAD");
    EXPECT_TRUE(r.has_value()) << method << " " << url;
    return r ? *r : TRawResponse{};
  }
  TIWServer server;
};

// What a browser sends, and what it must get.
struct TNegotiation {
  const char* AcceptEncoding;  // "" sends no field
  bool Gzip;
};
constexpr TNegotiation kNegotiations[] = {
    {"", false},         {"gzip, deflate, br", true}, {"br;q=1, gzip;q=0.5", true},
    {"gzip;q=0", false}, {"identity", false},         {"*", true},
};

std::string AcceptField(const TNegotiation& n) {
  return *n.AcceptEncoding ? std::string("Accept-Encoding: ") + n.AcceptEncoding + "\r\n" : "";
}

TEST_F(GzipServer, ScriptsAndStyleGoGzipOnlyToClientsThatAcceptItAndDecompressToTheSameBytes) {
  for (const char* url : {"/assets/htmx.min.js", "/assets/zam-web.js", "/assets/zam-web.css"}) {
    const TRawResponse plain = Ask("GET", url);
    ASSERT_EQ(plain.Status, 200) << url;
    EXPECT_EQ(plain.Header("Content-Encoding"), "");
    EXPECT_EQ(plain.Header("Vary"), "Accept-Encoding");
    EXPECT_EQ(plain.Body, *gInternalFiles.Find(url));
    const std::string gzipTag(Ask("GET", url, "Accept-Encoding: gzip\r\n").Header("ETag"));
    for (const auto& n : kNegotiations) {
      SCOPED_TRACE(std::string(url) + " with " + n.AcceptEncoding);
      const TRawResponse got = Ask("GET", url, AcceptField(n));
      ASSERT_EQ(got.Status, 200);
      EXPECT_EQ(got.Header("Vary"), "Accept-Encoding");
      EXPECT_EQ(got.Header("Content-Encoding"), n.Gzip ? "gzip" : "");
      EXPECT_EQ(got.Header("Content-Type"), plain.Header("Content-Type"));
      EXPECT_EQ(got.Header("Cache-Control"), "public, max-age=86400");
      if (n.Gzip) {
        EXPECT_LT(got.Body.size(), plain.Body.size());
        EXPECT_EQ(Gunzip(got.Body), plain.Body);
        EXPECT_NE(got.Header("ETag"), plain.Header("ETag"));
      } else {
        EXPECT_EQ(got.Body, plain.Body);
        EXPECT_EQ(got.Header("ETag"), plain.Header("ETag"));
      }

      // HEAD says what GET would send, without the body.
      const TRawResponse head = Ask("HEAD", url, AcceptField(n));
      EXPECT_EQ(head.Status, 200);
      EXPECT_TRUE(head.Body.empty());
      for (const char* field : {"Content-Length", "Content-Encoding", "ETag", "Vary"})
        EXPECT_EQ(head.Header(field), got.Header(field)) << field;

      // The validator of what the client holds brings 304; the other form's does not.
      const std::string etag(got.Header("ETag"));
      const TRawResponse same = Ask("GET", url, AcceptField(n) + "If-None-Match: " + etag + "\r\n");
      EXPECT_EQ(same.Status, 304);
      EXPECT_TRUE(same.Body.empty());
      EXPECT_EQ(same.Header("ETag"), etag);
      EXPECT_EQ(same.Header("Vary"), "Accept-Encoding");
      const std::string other(n.Gzip ? std::string(plain.Header("ETag")) : gzipTag);
      EXPECT_EQ(Ask("GET", url, AcceptField(n) + "If-None-Match: " + other + "\r\n").Status, 200);
    }
  }
}

TEST_F(GzipServer, IconsAreNeverCompressed) {
  const TRawResponse icon = Ask("GET", std::string(kIconUrl), "Accept-Encoding: gzip\r\n");
  ASSERT_EQ(icon.Status, 200);
  EXPECT_EQ(icon.Header("Content-Type"), "image/gif");
  EXPECT_EQ(icon.Header("Content-Encoding"), "");
  EXPECT_EQ(icon.Header("Vary"), "");
  EXPECT_EQ(icon.Body, IconGif(kUserIcon));
}

TEST_F(GzipServer, PagesGoGzipToClientsThatAcceptIt) {
  for (const auto& n : kNegotiations) {
    SCOPED_TRACE(n.AcceptEncoding);
    const TRawResponse page = Ask("GET", "/", AcceptField(n));
    ASSERT_EQ(page.Status, 200);
    EXPECT_EQ(page.Header("Vary"), "Accept-Encoding");
    EXPECT_EQ(page.Header("Content-Encoding"), n.Gzip ? "gzip" : "");
    const std::string html = n.Gzip ? Gunzip(page.Body) : page.Body;
    EXPECT_GT(html.size(), kGzipMinBytes);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html.substr(0, 40);
    EXPECT_TRUE(Contains(html, "name=\"_csrf\""));
    EXPECT_EQ(page.Header("Cache-Control"), "no-store");

    // HEAD of a page: the same coding and length GET gives, no body.
    const TRawResponse head = Ask("HEAD", "/", AcceptField(n));
    EXPECT_EQ(head.Status, 200);
    EXPECT_TRUE(head.Body.empty());
    EXPECT_EQ(head.Header("Content-Encoding"), page.Header("Content-Encoding"));
    EXPECT_EQ(head.Header("Vary"), "Accept-Encoding");
    EXPECT_FALSE(head.Header("Content-Length").empty());
  }
}

// The names of the fields, in order, as they came.
std::vector<std::string> FieldNames(const TRawResponse& r) {
  std::vector<std::string> names;
  for (const auto& [name, value] : r.Headers.Items()) names.push_back(name);
  return names;
}

// Icons and scripts are answered on the network thread now, and must look exactly as they
// did from the handler: caching, validator, type, the security headers, Date.
TEST(StaticAnswerHeaders, AreTheOnesTheHandlerGave) {
  TIWServer server(Config(false), [] { return CreateIWForm<TProbeForm>(); });
  RegisterIcon();
  server.Start();
  const std::vector<std::string> full = {"Cache-Control",          "ETag",
                                         "Content-Type",           "Content-Security-Policy",
                                         "X-Content-Type-Options", "Referrer-Policy",
                                         "X-Frame-Options",        "Date",
                                         "Content-Length"};
  for (std::string_view url : {kIconUrl, std::string_view("/assets/htmx.min.js"),
                               std::string_view("/assets/zam-web.css")}) {
    SCOPED_TRACE(url);
    TTestConnection c(server.Port());
    for (const char* method : {"GET", "HEAD"}) {
      c.Send(RawRequest(method, url, "Accept-Encoding: gzip\r\n"));
      auto r = c.Read(std::string_view(method) == "HEAD");
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->Status, 200);
      EXPECT_EQ(FieldNames(*r), full) << method;
      EXPECT_EQ(r->Header("Cache-Control"), "public, max-age=86400");
      EXPECT_EQ(r->Header("Content-Type"), ContentTypeForName(url));
      EXPECT_EQ(r->Header("X-Content-Type-Options"), "nosniff");
      EXPECT_EQ(r->Header("X-Frame-Options"), "DENY");
      EXPECT_EQ(r->Header("Referrer-Policy"), "same-origin");
      EXPECT_TRUE(
          Contains(std::string(r->Header("Content-Security-Policy")), "frame-ancestors 'none'"));
      EXPECT_EQ(r->Header("Content-Length"), std::to_string(gInternalFiles.Find(url)->size()));
    }
    auto first = c.Get(url);
    ASSERT_TRUE(first.has_value());
    auto cached = c.Get(url, "If-None-Match: " + std::string(first->Header("ETag")) + "\r\n");
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->Status, 304);
    std::vector<std::string> notModified = full;
    notModified.erase(std::remove_if(notModified.begin(), notModified.end(),
                                     [](const std::string& n) {
                                       return n == "Content-Type" || n == "Content-Length";
                                     }),
                      notModified.end());
    EXPECT_EQ(FieldNames(*cached), notModified);
    // Other methods on a file's URL are still refused.
    c.Send(RawRequest("POST", url));
    auto post = c.Read();
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(post->Status, 405);
    EXPECT_EQ(post->Header("Allow"), "GET, HEAD");
  }
}

}  // namespace
