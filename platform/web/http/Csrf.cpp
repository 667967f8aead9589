#include "platform/web/http/Csrf.h"

#include <sodium.h>

#include <string>

#include "platform/rtl/SysUtils.h"

bool TWebSession::CheckCsrf(const THttpRequest& request) const {
  std::optional<std::string> field = request.FormField("_csrf");
  std::string_view given = field ? std::string_view(*field) : request.Header("X-CSRF-Token");
  // The length of the token is no secret; only its bytes are compared in constant time.
  if (given.size() != FCsrfToken.size() || FCsrfToken.empty()) return false;
  return sodium_memcmp(given.data(), FCsrfToken.data(), FCsrfToken.size()) == 0;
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
