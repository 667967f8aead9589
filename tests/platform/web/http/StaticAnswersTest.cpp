// Static answers: taken on the network thread before the handler, so they flow while every
// handler thread is busy; what they decline goes on to the handler.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/web/http/HttpServer.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

TEST(StaticAnswers, AreAnsweredWhileTheOnlyHandlerThreadIsHeld) {
  TWebServerConfig config;
  config.Threads = 1;
  config.HandlerThreads = 1;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  THttpServer server(config, [&](const THttpRequest& req, THttpResponse& res) {
    if (req.Path() == "/slow") {
      entered.set_value();
      released.wait();
    }
    res.SetHtml("handler " + req.Path());
  });
  server.SetStaticAnswers([](const THttpRequest& req, THttpResponse& res) {
    if (req.Path() != "/static") return false;
    res.SetHeader("Cache-Control", "public, max-age=60");
    res.SetContentType("text/plain; charset=utf-8");
    res.SetBody("static " + req.Method());
    return true;
  });
  server.Start();

  TTestConnection slow(server.Port());
  slow.Send(RawRequest("GET", "/slow"));
  entered.get_future().wait();
  // The pool's one thread waits in the handler: only the network thread can answer now.
  // Both on the same loop as the held request, too.
  TTestConnection c(server.Port());
  auto got = c.Get("/static");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Status, 200);
  EXPECT_EQ(got->Body, "static GET");
  EXPECT_EQ(got->Header("Cache-Control"), "public, max-age=60");
  EXPECT_EQ(got->Header("X-Frame-Options"), "DENY");
  c.Send(RawRequest("HEAD", "/static"));
  auto head = c.Read(true);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->Header("Content-Length"), "11");
  EXPECT_TRUE(head->Body.empty());

  release.set_value();
  auto slowAnswer = slow.Read();
  ASSERT_TRUE(slowAnswer.has_value());
  EXPECT_EQ(slowAnswer->Body, "handler /slow");
  // Declined: the handler answers.
  auto other = c.Get("/other");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->Body, "handler /other");
}

TEST(StaticAnswers, AnExceptionBecomesA500AndTheConnectionGoesOn) {
  TWebServerConfig config;
  config.Threads = 1;
  std::string reported;
  THttpServer server(config, [](const THttpRequest&, THttpResponse& res) { res.SetHtml("ok"); });
  server.SetOnError([&](const std::string& text) { reported = text; });
  server.SetStaticAnswers([](const THttpRequest& req, THttpResponse&) -> bool {
    if (req.Path() == "/broken") throw std::runtime_error("no such bytes");
    return false;
  });
  server.Start();
  TTestConnection c(server.Port());
  auto broken = c.Get("/broken");
  ASSERT_TRUE(broken.has_value());
  EXPECT_EQ(broken->Status, 500);
  EXPECT_EQ(broken->Body.find("no such bytes"), std::string::npos);
  auto next = c.Get("/next");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->Body, "ok");
  EXPECT_NE(reported.find("no such bytes"), std::string::npos);
}

}  // namespace
