// The bytes of a connection, as the server reads them: the raw head checks, the parser, the
// Host rule, target, query, cookie and form decoding; then what the upper layers do with an
// accepted request (the Origin and CSRF checks, the client address) and the answer's wire
// form. Pipelined requests are decoded one after the other, as on a keep-alive connection.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"
#include "platform/web/WebAssets.h"
#include "platform/web/http/Csrf.h"
#include "platform/web/http/InternalFiles.h"
#include "platform/web/http/SessionStore.h"
#include "platform/web/http/detail/HttpText.h"
#include "platform/web/http/detail/HttpWire.h"
#include "platform/web/http/detail/RequestDecoder.h"

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

bool HasControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Well-formed UTF-8 as the Unicode standard tabulates it (byte ranges per lead byte),
// written apart from the server's decoder so the two can be compared.
bool ReferenceUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  auto in = [](unsigned char c, int lo, int hi) { return c >= lo && c <= hi; };
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    int len = 0, lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c <= 0x7F) {
      ++i;
      continue;
    }
    if (in(c, 0xC2, 0xDF))
      len = 2;
    else if (c == 0xE0)
      len = 3, lo = 0xA0;
    else if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF))
      len = 3;
    else if (c == 0xED)
      len = 3, hi = 0x9F;
    else if (c == 0xF0)
      len = 4, lo = 0x90;
    else if (in(c, 0xF1, 0xF3))
      len = 4;
    else if (c == 0xF4)
      len = 4, hi = 0x8F;
    else
      return false;
    if (i + len > n || !in(p[i + 1], lo, hi)) return false;
    for (int k = 2; k < len; ++k)
      if (!in(p[i + k], 0x80, 0xBF)) return false;
    i += len;
  }
  return true;
}

// Percent-decoding, the same way round.
std::optional<std::string> ReferenceDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+' && plusIsSpace) {
      out += ' ';
    } else if (s[i] != '%') {
      out += s[i];
    } else if (i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The server's text helpers against the references, on any text the request brought.
void CompareText(std::string_view s) {
  Require(detail::IsValidUtf8(s) == ReferenceUtf8(s), "UTF-8 check agrees with the reference");
  for (bool plus : {false, true})
    Require(detail::PercentDecode(s, plus) == ReferenceDecode(s, plus),
            "percent-decoding agrees with the reference");
}

// What Prepare promises about an accepted request, checked apart from Prepare.
void CheckAccepted(const THttpRequest& r) {
  Require(!r.Path().empty() && r.Path().front() == '/', "path is absolute");
  Require(!HasControl(r.Path()), "path has no control character");
  Require(detail::IsValidUtf8(r.Path()), "path is UTF-8");
  std::string_view p = r.Path();
  for (std::size_t start = 0; start <= p.size();) {
    std::size_t end = p.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = p.size();
    Require(p.substr(start, end - start) != "..", "path has no .. segment");
    start = end + 1;
  }
  for (const auto& [name, value] : r.QueryParams())
    Require(detail::IsValidUtf8(name) && detail::IsValidUtf8(value), "query is UTF-8");
  for (const auto& [name, value] : r.FormFields())
    Require(detail::IsValidUtf8(name) && detail::IsValidUtf8(value), "form is UTF-8");
}

// What the upper layers do with the request; none of it may fail on any input.
void UseAccepted(const THttpRequest& r) {
  static TWebSessionStore sessions{TWebSessionConfig{}};
  static const TWebSessionPtr session = sessions.Create();
  (void)RequestAllowed(*session, r);
  (void)sessions.FindFromRequest(r);
  static const bool assets = (RegisterWebAssets(), true);
  (void)assets;
  THttpResponse file;
  if (gInternalFiles.Serve(r, file))
    Require(file.Status() == 200 || file.Status() == 304 || file.Status() == 405, "file status");
  (void)OriginAllowed(r);
  // The client is the peer, or an address a trusted proxy forwarded.
  const std::string client = ClientAddress(r, {"127.0.0.1", "::1"});
  if (client != r.RemoteAddress()) {
    Require(!client.empty() && client.size() <= 45, "a forwarded address is an address");
    for (char c : client)
      Require(std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':',
              "a forwarded address holds no other characters");
  }

  // A handler that copies request text into its answer: the answer must either go out
  // whole or be refused as unsendable, never split.
  THttpResponse response;
  SetErrorPage(response, 404, r.Path());
  response.Headers().Add("X-Echo", std::string(r.Header("User-Agent")));
  for (const auto& [name, value] : r.Cookies()) {
    THttpCookie cookie;
    cookie.Name = name;
    cookie.Value = value;
    try {
      response.SetCookie(cookie);
    } catch (const Exception&) {
      // A cookie that cannot be carried is refused; that is the point.
    }
  }
  if (detail::IsSendable(response)) {
    std::string head, body;
    detail::SerializeResponse(response, 11, r.Method() == "HEAD", false, head, body);
    Require(head.find("\r\n\r\n") == head.size() - 4, "answer head ends once");
  } else {
    Require(HasControl(r.Header("User-Agent")), "only a control character makes it unsendable");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view wire(reinterpret_cast<const char*>(data), size);
  TWebServerConfig config;
  // Small limits, so that inputs of a few KiB reach them.
  config.MaxHeaderBytes = 2048;
  config.MaxBodyBytes = 1024;
  // The peer is a trusted proxy on every other request: X-Forwarded-* count then.
  const bool trusted = size % 2 == 0;
  for (int n = 0; n < 8 && !wire.empty(); ++n) {
    detail::TDecodedRequest d =
        detail::DecodeRequest(wire, config, trusted ? "127.0.0.1" : "192.0.2.7", trusted, true);
    Require(d.Consumed <= wire.size(), "consumes what it was given");
    if (d.Outcome == detail::TDecodedRequest::Refused) {
      Require(d.Status == 400 || d.Status == 413 || d.Status == 431, "refusal status");
      Require(!d.Why.empty(), "a refusal says why");
    }
    if (d.Outcome == detail::TDecodedRequest::Accepted) {
      CompareText(d.Request.Target());
      CompareText(d.Request.Body());
      for (const auto& [name, value] : d.Request.Headers().Items()) CompareText(value);
      CheckAccepted(d.Request);
      UseAccepted(d.Request);
    }
    if (d.Outcome != detail::TDecodedRequest::Accepted &&
        d.Outcome != detail::TDecodedRequest::Refused)
      break;
    if (!d.KeepAlive || d.Consumed == 0) break;
    wire.remove_prefix(d.Consumed);
  }
  return 0;
}
