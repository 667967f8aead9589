#pragma once
// The request's head and the answer in wire form. Apart from the server so that it needs no
// Beast, and so that tests can look at the exact bytes.

#include <string>
#include <string_view>

#include "platform/web/http/HttpTypes.h"

namespace detail {

// Why the request head `head` (the request line and field lines as received, with or without
// the empty line that ends them) cannot be framed with confidence; empty when it can. A
// fault is to be answered with 400 and the connection closed: where this request ends, and
// so where the next one begins, is then a guess that a proxy in front may guess otherwise.
// - a field line beginning with a space or tab (obs-fold, RFC 9112 5.2), which some peers
//   join to the previous field and others read as a field of its own;
// - a Transfer-Encoding whose final coding is not chunked (RFC 9112 6.3): a request has no
//   other way to mark its end, and reading it as bodiless would answer its body as the
//   next request;
// - chunked named more than once (RFC 9112 6.1), over one field line or several;
// - Transfer-Encoding together with Content-Length (RFC 9112 6.1).
std::string_view RequestHeadFault(std::string_view head);

// False when the response cannot go out as it is: a status outside 100..599, or a header
// field whose name is not a token or whose value holds CR, LF or another control byte (a
// handler that copied user input into a header would otherwise split the answer).
bool IsSendable(const THttpResponse& response);

// Writes the status line and header fields of `response` into `head` (replacing what it
// held) and moves the body into `body`, empty for HEAD and for statuses without a body.
// Adds Content-Length, Connection as `close` and `version` need, and the security headers,
// "Cache-Control: no-store" and Date where the handler did not set them; drops the
// handler's own framing fields (Content-Length, Connection, Transfer-Encoding). A response
// with an event stream gets no length and "Connection: close", and no body.
// REQUIRES: IsSendable(response).
void SerializeResponse(THttpResponse& response, unsigned version, bool isHead, bool close,
                       std::string& head, std::string& body);

}  // namespace detail
