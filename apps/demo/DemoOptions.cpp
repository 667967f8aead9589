#include "apps/demo/DemoOptions.h"

#include "platform/web/http/Metrics.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <fstream>

namespace {

bool ParsePort(const std::string& text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

bool IsIpAddress(const std::string& text) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::string HttpUrl(const std::string& address, unsigned port) {
  const bool v6 = address.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

TDemoParse ParseDemoOptions(const std::vector<std::string>& args) {
  TDemoParse result;
  TDemoOptions& o = result.Options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      o.Help = true;
      continue;
    }
    if (arg == "--no-request-log") {
      o.RequestLog = false;
      continue;
    }
    if (arg == "--showcase") {
      o.Showcase = true;
      continue;
    }
    // Flags with a value take it from the next argument or after "=".
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    const bool takesValue = name == "--db" || name == "--port" || name == "--address" ||
                            name == "--admin-password-file" || name == "--sample-password-file" ||
                            name == "--db-password-file" || name == "--trusted-proxy" ||
                            name == "--new-sessions-per-address" ||
                            name == "--connections-per-address" || name == "--drain-timeout" ||
                            name == "--log-format" || name == "--metrics-address" ||
                            name == "--hsts-max-age";
    if (!takesValue) {
      result.Error = "unknown argument: " + arg;
      return result;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        result.Error = name + " needs a value";
        return result;
      }
      value = args[++i];
    }
    if (name == "--db") {
      if (value.empty()) {
        result.Error = "--db needs a file name";
        return result;
      }
      o.DatabasePath = value;
    } else if (name == "--port") {
      if (!ParsePort(value, o.Port)) {
        result.Error = "not a port (0..65535): " + value;
        return result;
      }
    } else if (name == "--address") {
      if (!IsIpAddress(value)) {
        result.Error = "not an IPv4 or IPv6 address: " + value;
        return result;
      }
      o.Address = value;
    } else if (name == "--trusted-proxy") {
      o.TrustedProxies.push_back(value);
    } else if (name == "--new-sessions-per-address" || name == "--connections-per-address") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 0 || n > 1000000) {
        result.Error = name + " takes a number from 0 to 1000000: " + value;
        return result;
      }
      (name == "--new-sessions-per-address" ? o.NewSessionsPerAddress : o.ConnectionsPerAddress) =
          n;
    } else if (name == "--metrics-address") {
      std::string why;
      if (!ParseHostPort(value, o.MetricsHost, o.MetricsPort, why) || !IsIpAddress(o.MetricsHost)) {
        result.Error = "--metrics-address: " + (why.empty() ? "not an IP address: " + value : why);
        return result;
      }
    } else if (name == "--hsts-max-age") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 0 || n > 100000000) {
        result.Error = "--hsts-max-age takes seconds from 0 to 100000000: " + value;
        return result;
      }
      o.HstsMaxAgeSeconds = n;
    } else if (name == "--log-format") {
      if (value != "plain" && value != "json") {
        result.Error = "--log-format is plain or json: " + value;
        return result;
      }
      o.LogFormat = value;
    } else if (name == "--drain-timeout") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 0 || n > 86400) {
        result.Error = "--drain-timeout takes seconds from 0 to 86400: " + value;
        return result;
      }
      o.DrainTimeoutSeconds = n;
    } else if (name == "--db-password-file") {
      o.DatabasePasswordFile = value;
    } else if (name == "--admin-password-file") {
      o.AdminPasswordFile = value;
    } else {
      o.SamplePasswordFile = value;
    }
  }
  return result;
}

void PrintDemoUsage(std::FILE* to) {
  std::fprintf(
      to,
      "usage: demo [--db PATH|URI] [--db-password-file PATH] [--trusted-proxy ADDR]\n"
      "            [--address ADDR] [--port N]\n"
      "            [--admin-password-file PATH] [--sample-password-file PATH] [--showcase] "
      "[--help]\n"
      "  --db PATH                    the SQLite database (default demo-data/demo.db; its folder "
      "is created),\n"
      "                               or postgresql://USER@HOST:PORT/DB (no password in it)\n"
      "  --db-password-file PATH      the PostgreSQL password: this file's first line\n"
      "  --address ADDR               the address to listen on, IPv4 or IPv6 (default 127.0.0.1)\n"
      "  --port N                     the port (default 8080; 0 picks a free one)\n"
      "  --trusted-proxy ADDR         a proxy whose X-Forwarded-Proto counts (repeatable)\n"
      "  --new-sessions-per-address N new sessions one client may start per 10 s (default 30;\n"
      "                               0: no limit, for load tests from one machine)\n"
      "  --connections-per-address N  open connections one client may hold (default 64; 0: no\n"
      "                               limit)\n"
      "  --hsts-max-age SECONDS       over https behind a trusted proxy: "
      "Strict-Transport-Security\n"
      "                               (default 31536000; 0: none)\n"
      "  --drain-timeout SECONDS      after SIGTERM, how long signed-in sessions may go on "
      "(default\n"
      "                               30; a second signal stops at once)\n"
      "  --log-format plain|json      the request log's lines on standard output (default plain)\n"
      "  --no-request-log             no request log\n"
      "  --metrics-address HOST:PORT  serve /metrics (Prometheus) there, e.g. 127.0.0.1:9100 or\n"
      "                               [::1]:9100 (default: off)\n"
      "  --admin-password-file PATH   first start: the password of \"admin\" is this file's "
      "first line\n"
      "  --sample-password-file PATH  first start: the password of the sample users (clerk, "
      "auditor)\n"
      "  --showcase                   serve the web framework's showcase form instead (no "
      "database)\n"
      "  --help                       this text\n"
      "environment:\n"
      "  ZAM_ADMIN_PASSWORD           the administrator's password when no file is given\n"
      "  ZAM_SAMPLE_PASSWORD          the sample users' password when no file is given\n"
      "  ZAM_DB_PASSWORD              the PostgreSQL password when no file is given\n"
      "Without either, the first start generates the passwords and prints them once.\n");
}

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the password file " + path;
    return std::nullopt;
  }
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) {
    error = "the password file " + path + " has an empty first line";
    return std::nullopt;
  }
  return line;
}
