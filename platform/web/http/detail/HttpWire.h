#pragma once
// The answer in wire form. Apart from the server so that it needs no Beast, and so that
// tests can look at the exact bytes.

#include <string>

#include "platform/web/http/HttpTypes.h"

namespace detail {

// False when the response cannot go out as it is: a status outside 100..599, or a header
// field whose name is not a token or whose value holds CR, LF or another control byte (a
// handler that copied user input into a header would otherwise split the answer).
bool IsSendable(const THttpResponse& response);

// Writes the status line and header fields of `response` into `head` (replacing what it
// held) and moves the body into `body`, empty for HEAD and for statuses without a body.
// Adds Content-Length, Connection as `close` and `version` need, and the security headers,
// "Cache-Control: no-store" and Date where the handler did not set them; drops the
// handler's own framing fields (Content-Length, Connection, Transfer-Encoding).
// REQUIRES: IsSendable(response).
void SerializeResponse(THttpResponse& response, unsigned version, bool isHead, bool close,
                       std::string& head, std::string& body);

}  // namespace detail
