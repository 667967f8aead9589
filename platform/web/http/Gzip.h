#pragma once
// gzip content coding of answers (RFC 9110 8.4.1): whether a request accepts it, which
// answers are worth it, and the compression itself (zlib).
//
// Thread safety: free functions on values; any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/web/http/HttpTypes.h"

// Answers of at most this many bytes go out as they are: the gzip frame and the work
// would outweigh what compression saves on them.
inline constexpr std::size_t kGzipMinBytes = 1024;

// True when an Accept-Encoding value lets the answer be gzip: "gzip" (or "x-gzip") with a
// q-value above 0, or "*" above 0 with gzip not named. An absent or empty field, and
// "gzip;q=0", do not.
bool AcceptsGzip(std::string_view acceptEncoding);

// True for content types that compress (text, scripts, JSON, SVG); false for images, fonts
// and archives, which are compressed already, and for an empty type.
bool IsCompressibleType(std::string_view contentType);

// True when an answer of this type and size would be sent gzip to a client that accepts
// it, so it carries "Vary: Accept-Encoding" whoever asked.
inline bool GzipWorthIt(std::string_view contentType, std::size_t bytes) {
  return bytes > kGzipMinBytes && IsCompressibleType(contentType);
}

// The bytes in gzip format. level: zlib's 1 (fastest) to 9 (smallest).
std::string GzipCompress(std::string_view bytes, int level = 6);

// Adds "Accept-Encoding" to the Vary field of the response (kept once, other names stay).
void AddVaryAcceptEncoding(THttpResponse& response);

// Compresses the response's body in place when it is worth it (GzipWorthIt; no
// Content-Encoding of its own) and `accepted` (AcceptsGzip of the request): sets
// "Content-Encoding: gzip". Every such answer gets "Vary: Accept-Encoding", compressed or not,
// so that a cache keeps the two apart. A body that would not shrink stays as it is.
void GzipAnswer(THttpResponse& response, bool accepted, int level = 6);
