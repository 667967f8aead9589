#include "platform/web/http/HttpTypes.h"

#include <stdexcept>

#include "platform/rtl/SysUtils.h"
#include "platform/web/http/detail/HttpText.h"

namespace detail {

std::string_view TrimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> PercentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexValue(s[i + 1]);
      int lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(char(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    for (int k = 1; k <= n; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += n + 1;
  }
  return true;
}

}  // namespace detail

// ---- THttpHeaders ------------------------------------------------------------------------

void THttpHeaders::Add(std::string name, std::string value) {
  FItems.emplace_back(std::move(name), std::move(value));
}

void THttpHeaders::Set(std::string name, std::string value) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if (detail::IEquals(it->first, name)) {
      it->second = std::move(value);
      // Later duplicates go, so the field is there exactly once.
      for (auto jt = it + 1; jt != FItems.end();)
        jt = detail::IEquals(jt->first, name) ? FItems.erase(jt) : jt + 1;
      return;
    }
  }
  Add(std::move(name), std::move(value));
}

void THttpHeaders::Remove(std::string_view name) {
  std::erase_if(FItems, [&](const THttpField& f) { return detail::IEquals(f.first, name); });
}

const std::string* THttpHeaders::Find(std::string_view name) const {
  for (const auto& f : FItems)
    if (detail::IEquals(f.first, name)) return &f.second;
  return nullptr;
}

std::string_view THttpHeaders::Get(std::string_view name) const {
  const std::string* v = Find(name);
  return v ? std::string_view(*v) : std::string_view();
}

// ---- THttpRequest ------------------------------------------------------------------------

namespace {

std::optional<std::string> FirstOf(const THttpFields& fields, std::string_view name) {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  return std::nullopt;
}

bool Fail(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

// Splits "a=1&b=2" into decoded pairs; false on bad escapes or text that is not UTF-8.
bool ParseUrlEncoded(std::string_view text, THttpFields& out) {
  out.clear();
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view part = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    auto name = detail::PercentDecode(part.substr(0, eq), true);
    auto value = detail::PercentDecode(
        eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), true);
    if (!name || !value || !detail::IsValidUtf8(*name) || !detail::IsValidUtf8(*value))
      return false;
    out.emplace_back(std::move(*name), std::move(*value));
  }
  return true;
}

// Cookie: a=1; b=2. Malformed pieces are skipped: browsers send what other sites set.
void ParseCookies(std::string_view text, THttpFields& out) {
  while (!text.empty()) {
    std::size_t semi = text.find(';');
    std::string_view part = detail::TrimOws(text.substr(0, semi));
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    std::size_t eq = part.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string_view value = detail::TrimOws(part.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    out.emplace_back(std::string(detail::TrimOws(part.substr(0, eq))), std::string(value));
  }
}

}  // namespace

bool THttpRequest::Prepare(std::string* why) {
  FPath.clear();
  FQuery.clear();
  FQueryParams.clear();
  FCookies.clear();
  FFormFields.clear();

  std::string_view target = FTarget;
  if (target.empty() || target.front() != '/') return Fail(why, "The path must be absolute.");
  std::size_t q = target.find('?');
  std::string_view rawPath = target.substr(0, q);
  if (q != std::string_view::npos) FQuery = std::string(target.substr(q + 1));
  std::size_t hash = FQuery.find('#');
  if (hash != std::string::npos) FQuery.resize(hash);

  auto path = detail::PercentDecode(rawPath, false);
  if (!path) return Fail(why, "The path is not correctly encoded.");
  for (unsigned char c : *path)
    if (c < 0x20 || c == 0x7F) return Fail(why, "The path holds a control character.");
  if (!detail::IsValidUtf8(*path)) return Fail(why, "The path is not UTF-8 text.");
  // A ".." segment, also spelt with backslashes, could climb out of a served tree.
  std::string_view p = *path;
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = p.size();
    if (p.substr(start, end - start) == "..") return Fail(why, "The path must not contain \"..\".");
    start = end + 1;
  }
  FPath = std::move(*path);

  if (!ParseUrlEncoded(FQuery, FQueryParams)) return Fail(why, "The query is malformed.");

  for (const auto& f : FHeaders.Items())
    if (detail::IEquals(f.first, "Cookie")) ParseCookies(f.second, FCookies);

  std::string_view type = FHeaders.Get("Content-Type");
  type = detail::TrimOws(type.substr(0, type.find(';')));
  if (detail::IEquals(type, "application/x-www-form-urlencoded") &&
      !ParseUrlEncoded(FBody, FFormFields))
    return Fail(why, "The form data is malformed.");
  return true;
}

std::optional<std::string> THttpRequest::QueryParam(std::string_view name) const {
  return FirstOf(FQueryParams, name);
}

std::optional<std::string> THttpRequest::Cookie(std::string_view name) const {
  return FirstOf(FCookies, name);
}

std::optional<std::string> THttpRequest::FormField(std::string_view name) const {
  return FirstOf(FFormFields, name);
}

bool THttpRequest::IsSafeMethod() const {
  return FMethod == "GET" || FMethod == "HEAD" || FMethod == "OPTIONS";
}

// ---- THttpResponse -----------------------------------------------------------------------

void THttpResponse::SetHtml(std::string html, int status) {
  FStatus = status;
  SetContentType("text/html; charset=utf-8");
  FBody = std::move(html);
}

namespace {

// RFC 6265 cookie-octets, and a conservative token set for names.
bool IsCookieValueChar(unsigned char c) {
  return c == 0x21 || (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x3A) ||
         (c >= 0x3C && c <= 0x5B) || (c >= 0x5D && c <= 0x7E);
}

}  // namespace

std::string FormatSetCookie(const THttpCookie& cookie) {
  if (cookie.Name.empty()) throw Exception("SetCookie: empty cookie name");
  for (unsigned char c : cookie.Name)
    if (!detail::IsTokenChar(c)) throw Exception("SetCookie: bad character in cookie name");
  for (unsigned char c : cookie.Value)
    if (!IsCookieValueChar(c)) throw Exception("SetCookie: bad character in cookie value");
  for (unsigned char c : cookie.Path)
    if (c < 0x20 || c == 0x7F || c == ';')
      throw Exception("SetCookie: bad character in cookie path");
  std::string out = cookie.Name + "=" + cookie.Value;
  if (!cookie.Path.empty()) out += "; Path=" + cookie.Path;
  if (cookie.MaxAge) out += "; Max-Age=" + std::to_string(*cookie.MaxAge);
  if (cookie.Secure) out += "; Secure";
  if (cookie.HttpOnly) out += "; HttpOnly";
  switch (cookie.SameSite) {
    case TSameSite::Strict:
      out += "; SameSite=Strict";
      break;
    case TSameSite::Lax:
      out += "; SameSite=Lax";
      break;
    case TSameSite::None:
      out += "; SameSite=None";
      break;
  }
  return out;
}

void THttpResponse::SetCookie(const THttpCookie& cookie) {
  FHeaders.Add("Set-Cookie", FormatSetCookie(cookie));
}

std::string_view HttpReasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 417:
      return "Expectation Failed";
    case 422:
      return "Unprocessable Content";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

void SetErrorPage(THttpResponse& response, int status, std::string_view detail) {
  std::string title = std::to_string(status) + " " + std::string(HttpReasonPhrase(status));
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
      "</title></head>\n<body style=\"font-family:sans-serif;margin:2em\"><h1>" + title + "</h1>\n";
  if (!detail.empty()) html += "<p>" + HtmlEscape(detail) + "</p>\n";
  html += "</body></html>\n";
  response.SetHtml(std::move(html), status);
}
