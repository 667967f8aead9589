// /metrics of a real TIWServer on a port of its own: every line parses as the Prometheus
// text format, the counters follow the requests, and the figures the application adds are
// there.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "platform/web/ServerController.h"
#include "platform/web/http/Metrics.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

// Sample name with labels -> value; fails the test on a line that is not the text format.
std::map<std::string, double> ParseExposition(const std::string& text) {
  static const std::regex kHelp(R"(# HELP [a-zA-Z_:][a-zA-Z0-9_:]* .+)");
  static const std::regex kType(R"(# TYPE [a-zA-Z_:][a-zA-Z0-9_:]* (counter|gauge|histogram))");
  static const std::regex kSample(
      R"(([a-zA-Z_:][a-zA-Z0-9_:]*(\{[a-zA-Z_][a-zA-Z0-9_]*="[^"]*"(,[a-zA-Z_][a-zA-Z0-9_]*="[^"]*")*\})?) ([-+0-9.eE]+|NaN|\+Inf))");
  std::map<std::string, double> samples;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, kHelp) || std::regex_match(line, kType)) continue;
    EXPECT_TRUE(std::regex_match(line, m, kSample)) << "not the text format: " << line;
    if (!m.empty()) samples[m[1]] = std::stod(m[4]);
  }
  return samples;
}

TEST(MetricsServer, CountsRequestsAndServesApplicationFigures) {
  TWebServerConfig config;
  config.Threads = 2;
  config.HealthChecks = true;
  TIWServer server(config, [] { return CreateIWForm<TProbeForm>(); });
  TServerMetrics metrics;
  server.SetObserver([&metrics](const THttpExchange& e) { metrics.Note(e); });
  metrics.AddValue("zam_sessions", "gauge", "Live sessions.", "state=\"anonymous\"",
                   [&server] { return static_cast<double>(server.Sessions().AnonymousCount()); });
  metrics.AddValue("zam_sign_in_refusals_total", "counter", "Refused sign-ins.", "",
                   [] { return 3.0; });
  server.Start();
  TMetricsServer scrape(metrics, "127.0.0.1", 0);
  scrape.Start();
  ASSERT_NE(scrape.Port(), server.Port());

  {
    TTestConnection c(server.Port());
    for (const char* path : {"/", "/healthz", "/nowhere"}) ASSERT_TRUE(c.Get(path)) << path;
  }
  // The observer runs once the answer is written: after the last answer was read, it may
  // still be under way. Counted answers only grow, so wait until all three are in.
  std::map<std::string, double> s;
  for (int i = 0; i < 1000; ++i) {
    TTestConnection m(scrape.Port());
    auto r = m.Get("/metrics");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Status, 200);
    EXPECT_EQ(r->Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    s = ParseExposition(r->Body);
    if (s["zam_http_request_duration_seconds_count"] >= 3) break;
  }
  EXPECT_EQ(s["zam_http_requests_total{code=\"2xx\"}"], 2);
  EXPECT_EQ(s["zam_http_requests_total{code=\"4xx\"}"], 1);
  EXPECT_EQ(s["zam_http_requests_total{code=\"5xx\"}"], 0);
  EXPECT_EQ(s["zam_http_request_duration_seconds_count"], 3);
  EXPECT_EQ(s["zam_http_request_duration_seconds_bucket{le=\"+Inf\"}"], 3);
  EXPECT_LE(s["zam_http_request_duration_seconds_bucket{le=\"0.001\"}"], 3);
  EXPECT_EQ(s["zam_sessions{state=\"anonymous\"}"], 1);
  EXPECT_EQ(s["zam_sign_in_refusals_total"], 3);

  TTestConnection other(scrape.Port());
  auto elsewhere = other.Get("/");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->Status, 404);
  // The application's port does not serve the figures.
  TTestConnection app(server.Port());
  auto notThere = app.Get("/metrics");
  ASSERT_TRUE(notThere);
  EXPECT_EQ(notThere->Status, 404);
}

TEST(Metrics, HostAndPort) {
  struct TCase {
    const char* Text;
    bool Ok;
    const char* Host;
    unsigned Port;
  } cases[] = {
      {"127.0.0.1:9100", true, "127.0.0.1", 9100},
      {"[::1]:0", true, "::1", 0},
      {"0.0.0.0:65535", true, "0.0.0.0", 65535},
      {"::1:9100", false, "", 0},
      {"127.0.0.1", false, "", 0},
      {"[::1]9100", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {":9100", false, "", 0},
  };
  for (const TCase& c : cases) {
    std::string host, error;
    std::uint16_t port = 1;
    EXPECT_EQ(ParseHostPort(c.Text, host, port, error), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(host, c.Host);
      EXPECT_EQ(port, c.Port);
    } else {
      EXPECT_FALSE(error.empty()) << c.Text;
    }
  }
}

}  // namespace
