#pragma once
// Figures for a Prometheus scraper, in its text format (version 0.0.4), served on an address
// of their own (TMetricsServer) so they never share a port with the application's users.
//
// What every server counts (Note, from THttpServer's observer):
//   zam_http_requests_total{code="1xx".."5xx"}       answers by status class
//   zam_http_request_duration_seconds                 a histogram of the time to answer
// and what the application adds (AddValue): sessions, sign-in refusals, connections.
//
// Thread safety: Note and Render may be called from any thread at once; Note costs a few
// relaxed atomic additions, no lock. AddValue before the figures are served.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/http/HttpExchange.h"

class THttpServer;

class TServerMetrics {
 public:
  // Upper bounds of the latency histogram's buckets, in seconds (+Inf comes after).
  static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,   0.25,   0.5,   1,    2.5,   10};

  void Note(const THttpExchange& exchange);

  // A figure read at each scrape. type: "gauge" or "counter"; labels: "" or as Prometheus
  // writes them inside the braces (state="anonymous"). Values of one name share its help
  // and type (those of its first AddValue count).
  void AddValue(std::string name, std::string type, std::string help, std::string labels,
                std::function<double()> value);

  // Everything, in the text format.
  std::string Render() const;

 private:
  struct TValue {
    std::string Name, Type, Help, Labels;
    std::function<double()> Read;
  };
  std::array<std::atomic<std::uint64_t>, 5> FByClass{};                    // 1xx .. 5xx
  std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> FBuckets{};  // not cumulative
  std::atomic<std::uint64_t> FCount{0};
  std::atomic<std::uint64_t> FSumMicros{0};
  std::vector<TValue> FValues;
};

// "HOST:PORT" or "[IPV6]:PORT" into its parts; false (and why) when it is not one.
bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port,
                   std::string& error);

// GET /metrics on an address and port of its own (one thread; anything else is 404).
class TMetricsServer {
 public:
  TMetricsServer(const TServerMetrics& metrics, std::string address, std::uint16_t port);
  ~TMetricsServer();
  // Raises Exception when the address cannot be bound.
  void Start();
  std::uint16_t Port() const;
  void Stop();

 private:
  std::unique_ptr<THttpServer> FHttp;
};
