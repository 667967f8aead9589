#include "platform/web/http/Metrics.h"

#include <cmath>
#include <cstdio>

#include "platform/web/http/HttpServer.h"

namespace {

void AppendNumber(std::string& out, double value) {
  char text[48];
  if (std::isnan(value))
    std::snprintf(text, sizeof text, "NaN");
  else if (value == std::floor(value) && std::fabs(value) < 1e15)
    std::snprintf(text, sizeof text, "%.0f", value);
  else
    std::snprintf(text, sizeof text, "%.9g", value);
  out += text;
}

void AppendHeader(std::string& out, const std::string& name, const char* type,
                  const std::string& help) {
  out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

void TServerMetrics::Note(const THttpExchange& exchange) {
  const int statusClass = exchange.Status / 100;
  if (statusClass >= 1 && statusClass <= 5)
    FByClass[static_cast<std::size_t>(statusClass - 1)].fetch_add(1, std::memory_order_relaxed);
  const double seconds = std::chrono::duration<double>(exchange.Elapsed).count();
  std::size_t bucket = 0;
  while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
  FBuckets[bucket].fetch_add(1, std::memory_order_relaxed);
  FCount.fetch_add(1, std::memory_order_relaxed);
  FSumMicros.fetch_add(
      static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(exchange.Elapsed).count()),
      std::memory_order_relaxed);
}

void TServerMetrics::AddValue(std::string name, std::string type, std::string help,
                              std::string labels, std::function<double()> value) {
  FValues.push_back(
      {std::move(name), std::move(type), std::move(help), std::move(labels), std::move(value)});
}

std::string TServerMetrics::Render() const {
  std::string out;
  out.reserve(2048);
  AppendHeader(out, "zam_http_requests_total", "counter", "HTTP answers by status class.");
  for (std::size_t i = 0; i < FByClass.size(); ++i) {
    out += "zam_http_requests_total{code=\"" + std::to_string(i + 1) + "xx\"} ";
    out += std::to_string(FByClass[i].load(std::memory_order_relaxed));
    out += '\n';
  }
  const std::string h = "zam_http_request_duration_seconds";
  AppendHeader(out, h, "histogram",
               "Time from the start of a request to the last byte of its answer.");
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i <= kBuckets.size(); ++i) {
    cumulative += FBuckets[i].load(std::memory_order_relaxed);
    out += h + "_bucket{le=\"";
    if (i < kBuckets.size())
      AppendNumber(out, kBuckets[i]);
    else
      out += "+Inf";
    out += "\"} " + std::to_string(cumulative) + "\n";
  }
  // The count is the +Inf bucket's, so the two agree even while requests are noted.
  out += h + "_sum ";
  AppendNumber(out, static_cast<double>(FSumMicros.load(std::memory_order_relaxed)) / 1e6);
  out += "\n" + h + "_count " + std::to_string(cumulative) + "\n";
  for (std::size_t i = 0; i < FValues.size(); ++i) {
    const TValue& v = FValues[i];
    bool first = true;
    for (std::size_t j = 0; j < i; ++j) first = first && FValues[j].Name != v.Name;
    if (first) AppendHeader(out, v.Name, v.Type.c_str(), v.Help);
    out += v.Name;
    if (!v.Labels.empty()) out += "{" + v.Labels + "}";
    out += ' ';
    double value = NAN;
    try {
      value = v.Read();
    } catch (...) {
    }
    AppendNumber(out, value);
    out += '\n';
  }
  return out;
}

bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port,
                   std::string& error) {
  std::size_t colon;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = "not [IPV6]:PORT: " + text;
      return false;
    }
    host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || text.find(':') != colon) {
      error = "not HOST:PORT (an IPv6 address goes in brackets): " + text;
      return false;
    }
    host = text.substr(0, colon);
  }
  const std::string digits = text.substr(colon + 1);
  unsigned long value = 0;
  bool ok = !digits.empty() && digits.size() <= 5;
  for (char c : digits) ok = ok && c >= '0' && c <= '9';
  if (ok) value = std::stoul(digits);
  if (!ok || value > 65535) {
    error = "not a port (0..65535) in " + text;
    return false;
  }
  port = static_cast<std::uint16_t>(value);
  return true;
}

TMetricsServer::TMetricsServer(const TServerMetrics& metrics, std::string address,
                               std::uint16_t port) {
  TWebServerConfig config;
  config.Address = std::move(address);
  config.Port = port;
  config.Threads = 1;
  config.MaxConnections = 64;
  FHttp = std::make_unique<THttpServer>(
      config, THttpHandler([&metrics](const THttpRequest& request, THttpResponse& response) {
        if (request.Path() != "/metrics") return SetErrorPage(response, 404);
        if (request.Method() != "GET" && request.Method() != "HEAD") {
          SetErrorPage(response, 405);
          return response.SetHeader("Allow", "GET, HEAD");
        }
        response.SetStatus(200);
        response.SetContentType("text/plain; version=0.0.4; charset=utf-8");
        response.SetHeader("Cache-Control", "no-store");
        response.SetBody(metrics.Render());
      }));
}

TMetricsServer::~TMetricsServer() = default;

void TMetricsServer::Start() {
  FHttp->Start();
}

std::uint16_t TMetricsServer::Port() const {
  return FHttp->Port();
}

void TMetricsServer::Stop() {
  FHttp->Stop();
}
