// The internal-file registry on its own and behind the real server.

#include "platform/web/http/InternalFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "platform/web/http/HttpServer.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

using namespace std::string_view_literals;

// Bytes with NULs, high bytes and CR LF, so any text handling on the way would show.
constexpr std::string_view kGif = "GIF89a\x10\x00\x10\x00\xf7\x00\x00\r\n\x00\xff\x80;"sv;
constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n\x00\x00"sv;
constexpr std::string_view kJs = "console.log('x');\n"sv;

constexpr TResourceEntry kTable[] = {
    {"IW_GFX_USER", kGif},
    {"IW_GFX_GROUPS", kPng},
    {"HTMX_JS", kJs},
};
constexpr TResourceEntry kOtherTable[] = {
    {"OTHER_CSS", "body{}"},
};

THttpRequest Get(std::string target, std::string method = "GET", std::string ifNoneMatch = {}) {
  THttpRequest r;
  r.SetMethod(std::move(method));
  r.SetTarget(std::move(target));
  if (!ifNoneMatch.empty()) r.Headers().Add("If-None-Match", ifNoneMatch);
  EXPECT_TRUE(r.Prepare());
  return r;
}

TEST(InternalFiles, LooksResourcesUpWithoutRegardToCase) {
  TIWServerInternalFiles files;
  files.AddResources(kTable);
  files.AddResources(kOtherTable);
  files.Add("IW_GFX_user", "/files/user.gif");
  files.Add("iw_gfx_groups", "/files/groups.png");
  files.Add("Other_Css", "/files/o.css");
  EXPECT_EQ(files.Find("/files/user.gif"), kGif);
  EXPECT_EQ(files.Find("/files/groups.png"), kPng);
  EXPECT_EQ(files.Find("/files/o.css"), "body{}");
  // URLs are paths: their case does count.
  EXPECT_EQ(files.Find("/files/USER.gif"), std::nullopt);
}

TEST(InternalFiles, RepeatedRegistrationIsHarmless) {
  TIWServerInternalFiles files;
  files.AddResources(kTable);
  files.AddResources(kTable);
  for (int i = 0; i < 3; ++i) {
    files.Add("IW_GFX_user", "/files/user.gif");
    files.Add("IW_GFX_USER", "/files/user.gif");
  }
  EXPECT_EQ(files.Find("/files/user.gif"), kGif);
  THttpResponse a, b;
  ASSERT_TRUE(files.Serve(Get("/files/user.gif"), a));
  files.Add("IW_GFX_user", "/files/user.gif");
  ASSERT_TRUE(files.Serve(Get("/files/user.gif"), b));
  EXPECT_EQ(a.Headers().Items(), b.Headers().Items());
  EXPECT_EQ(a.Body(), b.Body());
}

TEST(InternalFiles, RefusesUnknownResourcesAndBadUrls) {
  TIWServerInternalFiles files;
  files.AddResources(kTable);
  try {
    files.Add("IW_GFX_nothing", "/files/nothing.gif");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("IW_GFX_nothing"), std::string::npos);
  }
  for (const char* url : {"", "files/x.gif", "/x.gif?v=1", "/x#y"})
    EXPECT_THROW(files.Add("IW_GFX_user", url), Exception) << url;
  EXPECT_EQ(files.Find("/files/nothing.gif"), std::nullopt);
}

TEST(InternalFiles, ServesBytesUnchangedWithTypeCachingAndETag) {
  TIWServerInternalFiles files;
  files.AddResources(kTable);
  files.Add("IW_GFX_user", "/files/user.gif");
  files.Add("IW_GFX_groups", "/files/groups.png");
  files.Add("htmx_js", "/files/htmx.min.js");
  struct {
    const char* Url;
    std::string_view Bytes;
    const char* Type;
  } cases[] = {
      {"/files/user.gif", kGif, "image/gif"},
      {"/files/groups.png", kPng, "image/png"},
      {"/files/htmx.min.js", kJs, "text/javascript; charset=utf-8"},
  };
  std::set<std::string> etags;
  for (const auto& tc : cases) {
    THttpResponse res;
    ASSERT_TRUE(files.Serve(Get(tc.Url), res)) << tc.Url;
    EXPECT_EQ(res.Status(), 200);
    EXPECT_EQ(res.Body(), tc.Bytes);
    EXPECT_EQ(res.ContentType(), tc.Type);
    EXPECT_EQ(res.Headers().Get("Cache-Control"), "public, max-age=86400");
    std::string etag(res.Headers().Get("ETag"));
    EXPECT_TRUE(etag.size() > 2 && etag.front() == '"' && etag.back() == '"') << etag;
    etags.insert(etag);

    for (std::string match : {etag, "W/" + etag, "\"other\", " + etag, std::string("*")}) {
      THttpResponse cached;
      ASSERT_TRUE(files.Serve(Get(tc.Url, "GET", match), cached));
      EXPECT_EQ(cached.Status(), 304) << match;
      EXPECT_TRUE(cached.Body().empty());
      EXPECT_EQ(cached.Headers().Get("ETag"), etag);
    }
    THttpResponse stale;
    ASSERT_TRUE(files.Serve(Get(tc.Url, "GET", "\"other\""), stale));
    EXPECT_EQ(stale.Status(), 200);
  }
  EXPECT_EQ(etags.size(), std::size(cases));
}

TEST(InternalFiles, AnswersOnlyItsOwnUrlsAndOnlyGetAndHead) {
  TIWServerInternalFiles files;
  files.AddResources(kTable);
  files.Add("IW_GFX_user", "/files/user.gif");
  THttpResponse res;
  EXPECT_FALSE(files.Serve(Get("/files/other.gif"), res));
  EXPECT_FALSE(files.Serve(Get("/files/user.gif/"), res));
  EXPECT_EQ(res.Status(), 200);
  EXPECT_TRUE(res.Headers().Empty()) << "a miss leaves the response alone";

  THttpResponse head;
  ASSERT_TRUE(files.Serve(Get("/files/user.gif", "HEAD"), head));
  EXPECT_EQ(head.Status(), 200);
  THttpResponse post;
  ASSERT_TRUE(files.Serve(Get("/files/user.gif", "POST"), post));
  EXPECT_EQ(post.Status(), 405);
  EXPECT_EQ(post.Headers().Get("Allow"), "GET, HEAD");
}

TEST(InternalFiles, ContentTypesByExtension) {
  struct {
    const char* Name;
    const char* Type;
  } cases[] = {
      {"a.gif", "image/gif"},
      {"A.GIF", "image/gif"},
      {"a.png", "image/png"},
      {"a.svg", "image/svg+xml"},
      {"a.js", "text/javascript; charset=utf-8"},
      {"a.css", "text/css; charset=utf-8"},
      {"a.html", "text/html; charset=utf-8"},
      {"gif", "application/octet-stream"},
      {"a.gifx", "application/octet-stream"},
  };
  for (const auto& tc : cases) EXPECT_EQ(ContentTypeForName(tc.Name), tc.Type) << tc.Name;
}

TEST(InternalFiles, RegistrationFromManyThreadsWhileServing) {
  TIWServerInternalFiles files;
  files.AddResources(kTable);
  files.Add("IW_GFX_user", "/files/user.gif");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        files.Add(t % 2 ? "IW_GFX_user" : "IW_GFX_USER", "/files/user.gif");
        files.Add("IW_GFX_groups", "/files/g" + std::to_string(i % 7) + ".png");
        files.AddResources(kOtherTable);
        THttpResponse res;
        EXPECT_TRUE(files.Serve(Get("/files/user.gif"), res));
        EXPECT_EQ(res.Body(), kGif);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(files.Find("/files/g6.png"), kPng);
}

TEST(InternalFiles, GlobalRegistryServedByTheRealServerByteForByte) {
  gInternalFiles.AddResources(kTable);
  gInternalFiles.Add("iw_gfx_user", "/test-internal-files/user.gif");
  TWebServerConfig config;
  config.Threads = 1;
  THttpServer server(config, [](const THttpRequest& req, THttpResponse& res) {
    if (!gInternalFiles.Serve(req, res)) SetErrorPage(res, 404);
  });
  server.Start();
  TTestConnection c(server.Port());
  auto r = c.Get("/test-internal-files/user.gif");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 200);
  EXPECT_EQ(r->Body, kGif);
  EXPECT_EQ(r->Header("Content-Type"), "image/gif");
  EXPECT_EQ(r->Header("Cache-Control"), "public, max-age=86400");
  const std::string etag(r->Header("ETag"));
  auto cached = c.Get("/test-internal-files/user.gif", "If-None-Match: " + etag + "\r\n");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->Status, 304);
  EXPECT_EQ(cached->Header("ETag"), etag);
  EXPECT_TRUE(cached->Body.empty());
  c.Send(RawRequest("HEAD", "/test-internal-files/user.gif"));
  auto head = c.Read(/*forHead=*/true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Header("Content-Length"), std::to_string(kGif.size()));
  EXPECT_EQ(c.Get("/test-internal-files/none.gif")->Status, 404);
}

}  // namespace
