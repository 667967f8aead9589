#pragma once
// The checks that keep other sites from acting in a user's session: a POST (or any method
// that is not safe) must carry the session's CSRF token and, when the browser names its
// origin, come from our own.

#include <string>
#include <vector>

#include "platform/web/http/HttpTypes.h"
#include "platform/web/http/SessionStore.h"

// True when the request has no Origin header, or one equal to the request's own origin
// (its scheme and Host header; ASCII case and default ports ignored). Browsers send Origin
// on every POST, so a page of another site posting to us is refused; "null" is refused too.
bool OriginAllowed(const THttpRequest& request);

// The check the framework runs before it acts on a request of a session: safe methods
// (GET, HEAD, OPTIONS) pass; any other needs OriginAllowed and the session's CSRF token
// (TWebSession::CheckCsrf). On false, answer 403 (SetErrorPage).
bool RequestAllowed(const TWebSession& session, const THttpRequest& request);

// The same rules for an event stream (a GET that a page cannot give headers): OriginAllowed,
// and the session's CSRF token in the query field "_csrf".
bool StreamAllowed(const TWebSession& session, const THttpRequest& request);

// The browser's address as far as it can be believed: the peer's, unless the peer is one of
// trustedProxies (TWebServerConfig::TrustedProxies); then the nearest address in
// X-Forwarded-For that is not one of them. Each proxy appends the address it was talking
// to, so what lies left of that was written by the browser and is not believed. A missing
// or malformed header leaves the proxy's own address.
std::string ClientAddress(const THttpRequest& request,
                          const std::vector<std::string>& trustedProxies);
