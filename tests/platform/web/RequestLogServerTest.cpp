// The request log of a real TIWServer: one line per request, read back from a pipe, with the
// path but never the query, a cookie or the session id.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/web/ServerController.h"
#include "platform/web/http/RequestLog.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

class TLogPipe {
 public:
  TLogPipe() {
    if (::pipe(FFds) != 0) throw std::runtime_error("pipe");
  }
  ~TLogPipe() {
    ::close(FFds[0]);
    ::close(FFds[1]);
  }
  int WriteEnd() const { return FFds[1]; }
  // The next whole line (blocks until the server has written it).
  std::string Line() {
    for (;;) {
      if (const auto nl = FPending.find('\n'); nl != std::string::npos) {
        std::string line = FPending.substr(0, nl);
        FPending.erase(0, nl + 1);
        return line;
      }
      char buffer[4096];
      const ssize_t n = ::read(FFds[0], buffer, sizeof buffer);
      if (n <= 0) throw std::runtime_error("log pipe closed");
      FPending.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int FFds[2];
  std::string FPending;
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(RequestLogServer, OneLinePerRequestWithoutQueryCookieOrSessionId) {
  TWebServerConfig config;
  config.Threads = 2;
  config.HealthChecks = true;
  TIWServer server(config, [] { return CreateIWForm<TProbeForm>(); });
  TLogPipe pipe;
  const TRequestLog log(TRequestLogFormat::Plain, pipe.WriteEnd());
  server.SetObserver([&log](const THttpExchange& e) { log.Write(e); });
  server.Start();

  TTestConnection c(server.Port());
  auto first = c.Get("/?user=alice&token=s3cr3t-query");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->Status, 200);
  const std::string setCookie(first->Header("Set-Cookie"));
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  const std::string id = cookie.substr(cookie.find('=') + 1);
  ASSERT_FALSE(id.empty());

  const std::string line = pipe.Line();
  const auto w = Words(line);
  ASSERT_EQ(w.size(), 8u) << line;
  EXPECT_TRUE(std::regex_match(w[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << w[0];
  EXPECT_EQ(w[1], "127.0.0.1");
  EXPECT_EQ(w[2], "GET");
  EXPECT_EQ(w[3], "/");
  EXPECT_EQ(w[4], "200");
  EXPECT_EQ(w[5], std::to_string(first->Body.size()));
  EXPECT_TRUE(std::regex_match(w[6], std::regex(R"(\d+\.\d{3})"))) << w[6];
  EXPECT_TRUE(std::regex_match(w[7], std::regex("[0-9a-f]{8}"))) << w[7];
  EXPECT_EQ(w[7], SessionTag(id));  // the session the answer started

  // The browser comes back with its cookie: the same session tag, and still nothing secret.
  auto again = c.Get("/index.html?csrf=abc", "Cookie: " + cookie + "; other=1\r\n");
  ASSERT_TRUE(again);
  auto health = c.Get("/healthz");
  ASSERT_TRUE(health);
  const std::string second = pipe.Line();
  const std::string third = pipe.Line();
  EXPECT_EQ(Words(second)[3], "/index.html");
  EXPECT_EQ(Words(second)[7], SessionTag(id));
  EXPECT_EQ(Words(third)[3], "/healthz");
  EXPECT_EQ(Words(third)[7], "-");
  for (const std::string& l : {line, second, third}) {
    for (const std::string& secret : {std::string("s3cr3t"), std::string("token"), id,
                                      std::string("csrf"), std::string("zamsid"), cookie})
      EXPECT_EQ(l.find(secret), std::string::npos) << l << " shows " << secret;
  }
}

TEST(RequestLog, JsonLinesAndEscaping) {
  THttpExchange e;
  e.Method = "GET";
  e.Path = "/a\"b\\c";
  e.Client = "2001:db8::1";
  e.SessionId = "abcdefghijklmnopqrstuv";
  e.Status = 404;
  e.Bytes = 12;
  e.Elapsed = std::chrono::microseconds(1500);
  e.Written = true;
  const std::string json = FormatRequestLine(e, TRequestLogFormat::Json);
  EXPECT_TRUE(std::regex_match(
      json, std::regex(R"(\{"time":"[-0-9T:.]+Z","client":"2001:db8::1","method":"GET",)"
                       R"("path":"/a\\"b\\\\c","status":404,"bytes":12,"ms":1\.500,)"
                       R"("session":"[0-9a-f]{8}"\}\n)")))
      << json;
  e.Written = false;
  e.SessionId = {};
  const std::string plain = FormatRequestLine(e, TRequestLogFormat::Plain);
  EXPECT_NE(plain.find(" GET /a\"b\\c 404! 12 1.500 -\n"), std::string::npos) << plain;
  EXPECT_NE(FormatRequestLine(e, TRequestLogFormat::Json).find(R"("session":"","aborted":true})"),
            std::string::npos);
}

}  // namespace
