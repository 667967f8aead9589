// The demo's command line: what it was asked to do, or why it refuses to start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct TDemoOptions {
  // The SQLite file (its folder is created when missing), or a postgresql:// URI without a
  // password: that comes from DatabasePasswordFile, else ZAM_DB_PASSWORD.
  std::string DatabasePath = "demo-data/demo.db";
  std::string DatabasePasswordFile;
  // The address to listen on: IPv4 or IPv6 text ("::1", "0.0.0.0"); loopback by default,
  // a proxy in front serves the world.
  std::string Address = "127.0.0.1";
  std::uint16_t Port = 8080;
  // Peers whose X-Forwarded-Proto counts (a TLS proxy in front), e.g. 127.0.0.1.
  std::vector<std::string> TrustedProxies;
  // The administrator's and the sample users' passwords for the first start; empty: from the
  // environment (ZAM_ADMIN_PASSWORD, ZAM_SAMPLE_PASSWORD), else generated and printed once.
  std::string AdminPasswordFile;
  std::string SamplePasswordFile;
  // Serves the web framework's own showcase form instead of the application (no database).
  bool Showcase = false;
  // New sessions one client address may start per 10 s (0: no limit; -1: the server's
  // default). Load tests from one machine lift it.
  long NewSessionsPerAddress = -1;
  // Open connections one client address may hold (0: no limit; -1: the server's default).
  long ConnectionsPerAddress = -1;
  // After SIGTERM, how long the signed-in sessions may go on before the process stops
  // anyway (seconds; 0 stops as soon as the requests in flight have finished).
  long DrainTimeoutSeconds = 30;
  // One line per request on standard output, plain or json ("--no-request-log": none).
  bool RequestLog = true;
  std::string LogFormat = "plain";
  // Where /metrics is served (Prometheus text), "" for nowhere.
  std::string MetricsHost;
  std::uint16_t MetricsPort = 0;
  // Over https behind a trusted proxy: Strict-Transport-Security's max-age (0: none).
  long HstsMaxAgeSeconds = 31536000;
  bool Help = false;
};

struct TDemoParse {
  TDemoOptions Options;
  std::string Error;  // "" when the command line was understood
};

// Reads argv[1..]; the first problem found is reported in Error.
TDemoParse ParseDemoOptions(const std::vector<std::string>& args);

// True when text is an IPv4 or IPv6 address (no brackets, no port).
bool IsIpAddress(const std::string& text);
// "http://ADDR:PORT/" with an IPv6 address in brackets.
std::string HttpUrl(const std::string& address, unsigned port);

// One line per flag and per environment variable.
void PrintDemoUsage(std::FILE* to);

// The first line of a password file without its line end; nullopt (and why, in error) when
// the file cannot be read or that line is empty.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error);
