#include "platform/web/http/HttpsHardening.h"

#include <string>
#include <string_view>

#include "platform/web/http/detail/HttpText.h"

namespace {

// Whether the attribute list of a Set-Cookie value ("n=v; Path=/; Secure") holds `name`.
bool HasAttribute(std::string_view cookie, std::string_view name) {
  std::size_t at = cookie.find(';');
  while (at != std::string_view::npos) {
    std::string_view rest = cookie.substr(at + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const std::string_view attribute = rest.substr(0, rest.find_first_of(";="));
    if (detail::IEquals(detail::TrimOws(attribute), name)) return true;
    at = cookie.find(';', at + 1);
  }
  return false;
}

}  // namespace

void HardenForHttps(THttpResponse& response, const TWebServerConfig& config) {
  THttpHeaders& headers = response.Headers();
  if (config.SecureEveryCookie) {
    THttpFields fields = headers.Items();
    bool changed = false;
    for (auto& [name, value] : fields) {
      if (!detail::IEquals(name, "Set-Cookie")) continue;
      if (!HasAttribute(value, "Secure")) {
        value += "; Secure";
        changed = true;
      }
      if (!HasAttribute(value, "HttpOnly")) {
        value += "; HttpOnly";
        changed = true;
      }
    }
    if (changed) {
      headers.Remove("Set-Cookie");
      for (auto& [name, value] : fields)
        if (detail::IEquals(name, "Set-Cookie")) headers.Add(std::move(name), std::move(value));
    }
  }
  if (config.HstsMaxAge.count() > 0 && !headers.Has("Strict-Transport-Security"))
    headers.Set("Strict-Transport-Security",
                "max-age=" + std::to_string(config.HstsMaxAge.count()));
}
