#include "platform/web/http/detail/HttpWire.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/web/http/detail/HttpText.h"

namespace detail {

namespace {

// The headers every answer carries unless the handler chose its own value.
constexpr std::pair<std::string_view, std::string_view> kSecurityHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
     "img-src 'self' data:; frame-ancestors 'none'; form-action 'self'; base-uri 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "same-origin"},
    {"X-Frame-Options", "DENY"},
};
constexpr unsigned kAllSecurityHeaders = (1u << std::size(kSecurityHeaders)) - 1;

// The four in wire form, for the usual answer that sets none of them itself.
const std::string& SecurityHeaderBlock() {
  static const std::string block = [] {
    std::string b;
    for (const auto& [name, value] : kSecurityHeaders) (((b += name) += ": ") += value) += "\r\n";
    return b;
  }();
  return block;
}

// Framing is the server's business: a handler's fields of these names are dropped.
constexpr std::string_view kFramingFields[] = {"Content-Length", "Connection", "Transfer-Encoding"};

bool IsSafeField(const THttpField& f) {
  if (f.first.empty()) return false;
  for (unsigned char c : f.first)
    if (!IsTokenChar(c)) return false;
  for (unsigned char c : f.second)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

// The Date field ("Tue, 15 Nov 1994 08:12:31 GMT"), formatted once a second per thread.
std::string_view HttpDate() {
  thread_local std::time_t cachedSecond = -1;
  thread_local char text[40];
  const std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    // Not strftime: its day and month names follow the locale, HTTP's are English.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    cachedSecond = now;
  }
  return text;
}

// Splits a field value that is a list (RFC 9110 5.6.1) and calls `each` with every
// non-empty element, spaces and tabs around it dropped.
template <class F>
void ForEachListElement(std::string_view value, F&& each) {
  while (true) {
    const std::size_t comma = value.find(',');
    std::string_view element = TrimOws(value.substr(0, comma));
    if (!element.empty()) each(element);
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace

std::string_view RequestHeadFault(std::string_view head) {
  // The request line is not a field line: its own parser judges it.
  std::size_t eol = head.find('\n');
  if (eol == std::string_view::npos) return {};
  head.remove_prefix(eol + 1);
  bool hasLength = false, hasCoding = false;
  int chunkedCount = 0;
  bool lastIsChunked = false;
  while (!head.empty()) {
    eol = head.find('\n');
    std::string_view line = head.substr(0, eol);
    head.remove_prefix(eol == std::string_view::npos ? head.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;  // the end of the head
    if (line.front() == ' ' || line.front() == '\t')
      return "A header line begins with white space (line folding is not accepted).";
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // malformed: the parser refuses it
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    if (IEquals(name, "Content-Length")) {
      hasLength = true;
    } else if (IEquals(name, "Transfer-Encoding")) {
      // Field lines of one name are one list, in order: "gzip" then "chunked" on two lines
      // is "gzip, chunked".
      ForEachListElement(value, [&](std::string_view coding) {
        hasCoding = true;
        // A coding may carry parameters ("gzip;q=1"); its name is what precedes them.
        const std::string_view codingName = TrimOws(coding.substr(0, coding.find(';')));
        lastIsChunked = IEquals(codingName, "chunked");
        if (lastIsChunked) ++chunkedCount;
      });
      // A Transfer-Encoding line with no coding at all frames nothing either.
      if (TrimOws(value).empty()) hasCoding = true;
    }
  }
  if (!hasCoding) return {};
  if (hasLength) return "The request has both Transfer-Encoding and Content-Length.";
  if (chunkedCount > 1) return "The request names the chunked coding more than once.";
  if (!lastIsChunked) return "The request's final transfer coding is not chunked.";
  return {};
}

bool IsSendable(const THttpResponse& response) {
  if (response.Status() < 100 || response.Status() > 599) return false;
  return std::all_of(response.Headers().Items().begin(), response.Headers().Items().end(),
                     IsSafeField);
}

// Written by hand rather than through a field container: the fields are already checked,
// and one string per answer is much cheaper.
void SerializeResponse(THttpResponse& response, unsigned version, bool isHead, bool close,
                       std::string& head, std::string& body) {
  const int status = response.Status();
  const THttpHeaders& headers = response.Headers();
  head.clear();
  head += "HTTP/1.1 ";
  head += std::to_string(status);
  head += ' ';
  head += HttpReasonPhrase(status);
  head += "\r\n";
  auto field = [&head](std::string_view name, std::string_view value) {
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  };
  // One pass over the handler's fields notes which of ours it set itself.
  unsigned own = 0;
  bool ownCache = false, ownDate = false;
  // Not a structured binding: clang before 16 cannot capture one in the lambda below.
  for (const THttpField& f : headers.Items()) {
    const std::string& name = f.first;
    const std::string& value = f.second;
    if (std::any_of(std::begin(kFramingFields), std::end(kFramingFields),
                    [&name = name](std::string_view f) { return IEquals(name, f); }))
      continue;
    for (std::size_t i = 0; i < std::size(kSecurityHeaders); ++i)
      if (IEquals(name, kSecurityHeaders[i].first)) own |= 1u << i;
    ownCache = ownCache || IEquals(name, "Cache-Control");
    ownDate = ownDate || IEquals(name, "Date");
    field(name, value);
  }
  if (own == 0) {
    head += SecurityHeaderBlock();
  } else if (own != kAllSecurityHeaders) {
    for (std::size_t i = 0; i < std::size(kSecurityHeaders); ++i)
      if (!(own & (1u << i))) field(kSecurityHeaders[i].first, kSecurityHeaders[i].second);
  }
  if (!ownCache) field("Cache-Control", "no-store");
  if (!ownDate) field("Date", HttpDate());
  const bool noBody = status < 200 || status == 204 || status == 304;
  body.clear();
  // An event stream's body is whatever comes until the connection closes.
  if (response.EventStream() && status == 200) {
    field("Connection", "close");
    head += "\r\n";
    return;
  }
  if (!noBody) {
    field("Content-Length", std::to_string(response.Body().size()));
    if (!isHead) body = std::move(response.MutableBody());
  }
  if (close)
    field("Connection", "close");
  else if (version < 11)
    field("Connection", "keep-alive");
  head += "\r\n";
}

}  // namespace detail
