#pragma once
// Requests and responses as the rest of the web framework sees them: plain values, no
// networking types. The server (HttpServer.h) fills a THttpRequest from the wire and turns a
// THttpResponse back into bytes; the upper layers and tests build them directly.
//
// Thread safety: a request or response is a value used by one thread at a time.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using THttpField = std::pair<std::string, std::string>;
using THttpFields = std::vector<THttpField>;

class THttpEventStream;

// An ordered list of header fields. Lookup ignores ASCII letter case of names, as HTTP
// requires; values are kept as received.
class THttpHeaders {
 public:
  // Appends a field; an existing field of that name stays (Set-Cookie may repeat).
  void Add(std::string name, std::string value);
  // Replaces every field of that name with one field.
  void Set(std::string name, std::string value);
  void Remove(std::string_view name);
  // The first field of that name, or null.
  const std::string* Find(std::string_view name) const;
  // The first field of that name, or "" when absent.
  std::string_view Get(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  const THttpFields& Items() const { return FItems; }
  bool Empty() const { return FItems.empty(); }

 private:
  THttpFields FItems;
};

// One HTTP request. Built in two steps: the raw parts are set (SetMethod, SetTarget,
// Headers().Add, SetBody, SetRemoteAddress, SetHttps), then Prepare() decodes and
// validates what the framework derives from them (path, query, cookies, form fields).
// Everything in a request is untrusted input.
class THttpRequest {
 public:
  const std::string& Method() const { return FMethod; }
  void SetMethod(std::string method) { FMethod = std::move(method); }
  // The request target as received ("/files/a%20b.gif?x=1").
  const std::string& Target() const { return FTarget; }
  void SetTarget(std::string target) { FTarget = std::move(target); }
  THttpHeaders& Headers() { return FHeaders; }
  const THttpHeaders& Headers() const { return FHeaders; }
  std::string_view Header(std::string_view name) const { return FHeaders.Get(name); }
  const std::string& Body() const { return FBody; }
  void SetBody(std::string body) { FBody = std::move(body); }
  // The peer's IP address in text form ("127.0.0.1").
  const std::string& RemoteAddress() const { return FRemoteAddress; }
  void SetRemoteAddress(std::string address) { FRemoteAddress = std::move(address); }
  // True when the browser reached us over TLS: directly, or through a trusted proxy that
  // said so in X-Forwarded-Proto (the server decides; see TWebServerConfig::TrustedProxies).
  bool IsHttps() const { return FHttps; }
  void SetHttps(bool https) { FHttps = https; }
  // "https" or "http", from IsHttps().
  std::string_view Scheme() const { return FHttps ? "https" : "http"; }
  // The Host header ("example.org:8080"), or "" when absent.
  std::string_view Host() const { return FHeaders.Get("Host"); }

  // Decodes the target, cookies and an application/x-www-form-urlencoded body. Returns
  // false (and the reason in *why) when the target is not an absolute path, contains a ".."
  // segment, a NUL or control character, bad percent-encoding, or text that is not UTF-8,
  // or when the query or form fields are malformed or not UTF-8. The server answers 400 then.
  bool Prepare(std::string* why = nullptr);

  // Valid after Prepare(): the percent-decoded path ("/files/a b.gif").
  const std::string& Path() const { return FPath; }
  // The raw query, without '?'.
  const std::string& Query() const { return FQuery; }
  const THttpFields& QueryParams() const { return FQueryParams; }
  // First query parameter of that (case-sensitive) name, or nullopt.
  std::optional<std::string> QueryParam(std::string_view name) const;
  const THttpFields& Cookies() const { return FCookies; }
  std::optional<std::string> Cookie(std::string_view name) const;
  // Fields of a form-encoded body, in order; empty for other bodies.
  const THttpFields& FormFields() const { return FFormFields; }
  std::optional<std::string> FormField(std::string_view name) const;
  // GET, HEAD and OPTIONS do not change state and need no CSRF token.
  bool IsSafeMethod() const;

 private:
  std::string FMethod = "GET";
  std::string FTarget = "/";
  THttpHeaders FHeaders;
  std::string FBody;
  std::string FRemoteAddress;
  bool FHttps = false;
  std::string FPath;
  std::string FQuery;
  THttpFields FQueryParams;
  THttpFields FCookies;
  THttpFields FFormFields;
};

enum class TSameSite { Strict, Lax, None };

// A Set-Cookie field. The defaults are the safe ones: HttpOnly, SameSite=Strict, Path=/.
struct THttpCookie {
  std::string Name;
  std::string Value;
  std::string Path = "/";
  bool HttpOnly = true;
  bool Secure = false;
  TSameSite SameSite = TSameSite::Strict;
  // Seconds; nullopt makes a browser-session cookie, 0 deletes the cookie.
  std::optional<long long> MaxAge;
};

// One HTTP response. Status 200 with an empty body until told otherwise. The server adds
// Content-Length, the security headers the handler did not set itself, and
// "Cache-Control: no-store" when the handler set no Cache-Control (pages carry CSRF tokens).
class THttpResponse {
 public:
  int Status() const { return FStatus; }
  void SetStatus(int status) { FStatus = status; }
  THttpHeaders& Headers() { return FHeaders; }
  const THttpHeaders& Headers() const { return FHeaders; }
  void SetHeader(std::string name, std::string value) {
    FHeaders.Set(std::move(name), std::move(value));
  }
  std::string_view ContentType() const { return FHeaders.Get("Content-Type"); }
  void SetContentType(std::string type) { FHeaders.Set("Content-Type", std::move(type)); }
  const std::string& Body() const { return FBody; }
  std::string& MutableBody() { return FBody; }
  void SetBody(std::string body) { FBody = std::move(body); }
  // Sets status, an HTML content type and the body in one go.
  void SetHtml(std::string html, int status = 200);
  // Adds a Set-Cookie field. Raises Exception when the name or value holds
  // characters a cookie cannot carry (so no header can be injected through them).
  void SetCookie(const THttpCookie& cookie);
  // Asks the server to close the connection after this answer.
  bool CloseConnection() const { return FClose; }
  void SetCloseConnection(bool close) { FClose = close; }
  // Answers with a server-sent event stream instead of a body: the server writes the head
  // (no length; the stream ends when the connection does) and attaches the stream to the
  // connection, which stays open for it (EventStream.h).
  const std::shared_ptr<THttpEventStream>& EventStream() const { return FEventStream; }
  void SetEventStream(std::shared_ptr<THttpEventStream> stream) {
    FEventStream = std::move(stream);
  }

 private:
  int FStatus = 200;
  THttpHeaders FHeaders;
  std::string FBody;
  bool FClose = false;
  std::shared_ptr<THttpEventStream> FEventStream;
};

// The reason phrase of a status code ("Not Found"); "Unknown" for codes we never send.
std::string_view HttpReasonPhrase(int status);

// Turns the response into the small HTML error page of the framework: status line text as
// heading, the optional detail (escaped) below. Clears what the body held before.
void SetErrorPage(THttpResponse& response, int status, std::string_view detail = {});

// Formats a THttpCookie as the value of a Set-Cookie field (see THttpResponse::SetCookie).
std::string FormatSetCookie(const THttpCookie& cookie);
