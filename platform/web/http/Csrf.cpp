#include "platform/web/http/Csrf.h"

#include <sodium.h>

#include <algorithm>
#include <string>

#include "platform/rtl/SysUtils.h"

bool TWebSession::CheckCsrf(const THttpRequest& request) const {
  std::optional<std::string> field = request.FormField("_csrf");
  std::string_view given = field ? std::string_view(*field) : request.Header("X-CSRF-Token");
  const std::string token = CsrfToken();
  // The length of the token is no secret; only its bytes are compared in constant time.
  if (given.size() != token.size() || token.empty()) return false;
  return sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

namespace {

// "scheme://host[:port]" in lower case, the scheme's default port dropped; "" when the
// text is not such an origin.
std::string NormalOrigin(std::string_view scheme, std::string_view hostPort) {
  if (hostPort.empty()) return {};
  for (char c : hostPort)
    if (c <= ' ' || c == '/' || c == '\\' || c == '@' || c == '?' || c == '#') return {};
  std::string s = LowerCase(scheme);
  if (s != "http" && s != "https") return {};
  std::string_view defaultPort = s == "https" ? ":443" : ":80";
  if (hostPort.size() > defaultPort.size() &&
      SameText(hostPort.substr(hostPort.size() - defaultPort.size()), defaultPort))
    hostPort.remove_suffix(defaultPort.size());
  s += "://";
  s += LowerCase(hostPort);
  return s;
}

}  // namespace

bool OriginAllowed(const THttpRequest& request) {
  const std::string* origin = request.Headers().Find("Origin");
  if (!origin) return true;
  std::string_view o = *origin;
  std::size_t sep = o.find("://");
  if (sep == std::string_view::npos) return false;  // "null" and other opaque origins
  std::string given = NormalOrigin(o.substr(0, sep), o.substr(sep + 3));
  std::string own = NormalOrigin(request.Scheme(), request.Host());
  return !given.empty() && given == own;
}

bool RequestAllowed(const TWebSession& session, const THttpRequest& request) {
  if (request.IsSafeMethod()) return true;
  return OriginAllowed(request) && session.CheckCsrf(request);
}

bool StreamAllowed(const TWebSession& session, const THttpRequest& request) {
  if (!OriginAllowed(request)) return false;
  const std::optional<std::string> given = request.QueryParam("_csrf");
  const std::string token = session.CsrfToken();
  if (!given || given->size() != token.size() || token.empty()) return false;
  return sodium_memcmp(given->data(), token.data(), token.size()) == 0;
}

namespace {

// An IPv4 or IPv6 address in text form, as a proxy writes it (no port, no brackets).
bool LooksLikeAddress(std::string_view a) {
  if (a.empty() || a.size() > 45) return false;
  return std::all_of(a.begin(), a.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' ||
           c == ':';
  });
}

}  // namespace

std::string ClientAddress(const THttpRequest& request,
                          const std::vector<std::string>& trustedProxies) {
  const auto trusted = [&](std::string_view a) {
    return std::find(trustedProxies.begin(), trustedProxies.end(), a) != trustedProxies.end();
  };
  std::string address = request.RemoteAddress();
  if (!trusted(address)) return address;
  // Repeated header lines are one list, in order.
  std::vector<std::string_view> hops;
  for (const auto& [name, value] : request.Headers().Items()) {
    if (!SameText(name, "X-Forwarded-For")) continue;
    std::string_view rest = value;
    while (true) {
      const std::size_t comma = rest.find(',');
      hops.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    std::string hop = Trim(std::string(*it));
    if (!LooksLikeAddress(hop)) break;
    address = std::move(hop);
    if (!trusted(address)) break;
  }
  return address;
}
