#pragma once
// What an answer over HTTPS gets on top of what the handler set, when the settings ask for
// it (TWebServerConfig::SecureEveryCookie, HstsMaxAge): every cookie marked Secure and
// HttpOnly, however the handler made it, and Strict-Transport-Security, so the browser uses
// https for this host from then on. "Over HTTPS" is what THttpRequest::IsHttps says: the
// connection, or a trusted proxy's X-Forwarded-Proto. Answers over plain http are left
// alone: HSTS there is ignored by browsers, and a Secure cookie would not come back.

#include "platform/web/http/HttpTypes.h"
#include "platform/web/http/WebServerConfig.h"

// The server calls it for every answer to a request over https; does nothing when the
// settings are off.
void HardenForHttps(THttpResponse& response, const TWebServerConfig& config);
