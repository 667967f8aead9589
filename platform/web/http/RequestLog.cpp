#include "platform/web/http/RequestLog.h"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  // The date and time of day change once a second: each thread keeps its own.
  thread_local std::time_t cachedSecond = -1;
  thread_local char cached[32];
  if (seconds != cachedSecond) {
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    std::strftime(cached, sizeof cached, "%Y-%m-%dT%H:%M:%S", &tm);
    cachedSecond = seconds;
  }
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(ms.count()));
  return std::string(cached) + fraction;
}

// The path and method come from the request line, which holds no space, CR or LF (the
// parser refuses them); what could still break a line or a JSON string is escaped.
void AppendField(std::string& out, std::string_view text, bool json) {
  for (const unsigned char c : text) {
    if (json && (c == '"' || c == '\\')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || (!json && c == ' ')) {
      char hex[8];
      std::snprintf(hex, sizeof hex, json ? "\\u%04x" : "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

bool ParseRequestLogFormat(std::string_view text, TRequestLogFormat& format) {
  if (text == "plain") {
    format = TRequestLogFormat::Plain;
    return true;
  }
  if (text == "json") {
    format = TRequestLogFormat::Json;
    return true;
  }
  return false;
}

std::string SessionTag(std::string_view sessionId) {
  if (sessionId.empty()) return {};
  unsigned char digest[crypto_generichash_BYTES_MIN];
  crypto_generichash(digest, sizeof digest,
                     reinterpret_cast<const unsigned char*>(sessionId.data()), sessionId.size(),
                     nullptr, 0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag(8, '0');
  for (int i = 0; i < 4; ++i) {
    tag[2 * i] = kHex[digest[i] >> 4];
    tag[2 * i + 1] = kHex[digest[i] & 15];
  }
  return tag;
}

std::string FormatRequestLine(const THttpExchange& e, TRequestLogFormat format) {
  const bool json = format == TRequestLogFormat::Json;
  const double ms = std::chrono::duration<double, std::milli>(e.Elapsed).count();
  char number[64];
  const std::string session = SessionTag(e.SessionId);
  std::string line;
  line.reserve(160 + e.Path.size());
  if (json) {
    line += "{\"time\":\"";
    line += UtcNow();
    line += "\",\"client\":\"";
    AppendField(line, e.Client, true);
    line += "\",\"method\":\"";
    AppendField(line, e.Method, true);
    line += "\",\"path\":\"";
    AppendField(line, e.Path, true);
    std::snprintf(number, sizeof number, "\",\"status\":%d,\"bytes\":%zu,\"ms\":%.3f", e.Status,
                  e.Bytes, ms);
    line += number;
    line += ",\"session\":\"";
    line += session;
    line += e.Written ? "\"}\n" : "\",\"aborted\":true}\n";
  } else {
    line += UtcNow();
    line += ' ';
    AppendField(line, e.Client.empty() ? std::string_view("-") : e.Client, false);
    line += ' ';
    AppendField(line, e.Method, false);
    line += ' ';
    AppendField(line, e.Path, false);
    std::snprintf(number, sizeof number, " %d%s %zu %.3f ", e.Status, e.Written ? "" : "!", e.Bytes,
                  ms);
    line += number;
    line += session.empty() ? "-" : session;
    line += '\n';
  }
  return line;
}

void TRequestLog::Write(const THttpExchange& exchange) const {
  const std::string line = FormatRequestLine(exchange, FFormat);
  std::string_view rest = line;
  // A pipe takes a line this short whole; the loop is for a signal or a full disk's retry.
  while (!rest.empty()) {
    const ssize_t n = ::write(FFd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to log to: the request goes on regardless
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}
