#include "platform/web/http/HttpExchange.h"

#include <algorithm>

#include "platform/web/http/Csrf.h"
#include "platform/web/http/detail/HttpText.h"

namespace detail {

namespace {

// Enough for every path the application has; a longer one is cut, not logged whole.
constexpr std::size_t kMaxPath = 256;

// The value of `name` in a Cookie header ("a=1; b=2"), or "".
std::string_view CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=')
      return pair.substr(name.size() + 1);
  }
  return {};
}

}  // namespace

void TExchangeNote::Begin(const THttpRequest& request,
                          const std::vector<std::string>& trustedProxies,
                          std::string_view cookieName) {
  FMethod = request.Method();
  const std::string& target = request.Target();
  FPath.assign(target, 0, std::min(target.find('?'), kMaxPath));
  FClient =
      trustedProxies.empty() ? request.RemoteAddress() : ClientAddress(request, trustedProxies);
  FSession = CookieValue(request.Header("Cookie"), cookieName);
}

void TExchangeNote::Answer(const THttpResponse& response, std::size_t bodyBytes,
                           std::string_view cookieName) {
  FStatus = response.Status();
  FBytes = bodyBytes;
  for (const auto& [name, value] : response.Headers().Items()) {
    if (name.size() != 10 || !IEquals(name, "Set-Cookie")) continue;
    std::string_view v(value);
    if (v.size() > cookieName.size() && v.substr(0, cookieName.size()) == cookieName &&
        v[cookieName.size()] == '=') {
      v.remove_prefix(cookieName.size() + 1);
      FSession = v.substr(0, v.find(';'));  // "" when the cookie is cleared
    }
  }
}

THttpExchange TExchangeNote::Take(std::chrono::steady_clock::time_point start, bool written,
                                  std::string_view peer) {
  THttpExchange e;
  e.Method = FMethod.empty() ? std::string_view("-") : std::string_view(FMethod);
  e.Path = FPath.empty() ? std::string_view("-") : std::string_view(FPath);
  e.Client = FClient.empty() ? peer : std::string_view(FClient);
  e.SessionId = FSession;
  e.Status = FStatus;
  e.Bytes = FBytes;
  e.Elapsed = start == std::chrono::steady_clock::time_point{}
                  ? std::chrono::steady_clock::duration{}
                  : std::chrono::steady_clock::now() - start;
  e.Written = written;
  return e;
}

void TExchangeNote::Clear() {
  FMethod.clear();
  FPath.clear();
  FClient.clear();
  FSession.clear();
  FStatus = 0;
  FBytes = 0;
}

}  // namespace detail
