#include "platform/web/http/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "platform/rtl/SysUtils.h"
#include "platform/web/http/detail/HttpText.h"

namespace {

// A qvalue (RFC 9110 12.4.2) that is zero: "0", "0.", "0.000". One that cannot be read
// counts as zero too, since identity is always a safe answer.
bool IsZeroQ(std::string_view q) {
  if (q.empty() || q.front() != '0') return q.empty() || q.front() != '1';
  q.remove_prefix(1);
  if (q.empty()) return true;
  if (q.front() != '.') return true;
  q.remove_prefix(1);
  for (char c : q)
    if (c != '0') return c < '0' || c > '9';
  return true;
}

// The q of one element of Accept-Encoding ("gzip;q=0.5" gives "0.5"); "1" when it has none.
std::string_view QOf(std::string_view params) {
  while (!params.empty()) {
    const std::size_t semi = params.find(';');
    std::string_view param = detail::TrimOws(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    const std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && detail::IEquals(detail::TrimOws(param.substr(0, eq)), "q"))
      return detail::TrimOws(param.substr(eq + 1));
  }
  return "1";
}

}  // namespace

bool AcceptsGzip(std::string_view acceptEncoding) {
  enum { kUnnamed, kRefused, kAccepted } gzip = kUnnamed, star = kUnnamed;
  while (!acceptEncoding.empty()) {
    const std::size_t comma = acceptEncoding.find(',');
    const std::string_view element = acceptEncoding.substr(0, comma);
    acceptEncoding =
        comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    const std::size_t semi = element.find(';');
    const std::string_view coding = detail::TrimOws(element.substr(0, semi));
    const bool zero = IsZeroQ(semi == std::string_view::npos ? "1" : QOf(element.substr(semi + 1)));
    if (detail::IEquals(coding, "gzip") || detail::IEquals(coding, "x-gzip"))
      gzip = zero ? kRefused : kAccepted;
    else if (coding == "*")
      star = zero ? kRefused : kAccepted;
  }
  return gzip == kAccepted || (gzip == kUnnamed && star == kAccepted);
}

bool IsCompressibleType(std::string_view contentType) {
  const std::string_view type = detail::TrimOws(contentType.substr(0, contentType.find(';')));
  if (type.size() > 5 && detail::IEquals(type.substr(0, 5), "text/")) return true;
  static constexpr std::string_view kTypes[] = {
      "application/javascript", "application/json",      "application/xml",
      "image/svg+xml",          "application/xhtml+xml",
  };
  for (std::string_view t : kTypes)
    if (detail::IEquals(type, t)) return true;
  return false;
}

std::string GzipCompress(std::string_view bytes, int level) {
  if (bytes.size() > std::numeric_limits<uInt>::max())
    throw Exception("Cannot compress an answer of " + std::to_string(bytes.size()) + " bytes");
  z_stream z{};
  // A window no larger than the bytes loses nothing and spares most of the state that a
  // small answer would otherwise set up (256 KiB at the largest window); 9 is zlib's least.
  int windowBits = 9;
  while (windowBits < 15 && (std::size_t{1} << windowBits) < bytes.size()) ++windowBits;
  // The hash table (memLevel) likewise: below the largest window one of half the window's
  // entries compresses a click's answer to the same bytes, with a seventh fewer instructions
  // (most of them clearing it); pages keep zlib's default.
  const int memLevel = windowBits >= 15 ? 8 : std::max(1, windowBits - 8);
  // windowBits + 16: the gzip wrapper rather than zlib's own.
  if (deflateInit2(&z, level, Z_DEFLATED, windowBits + 16, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw Exception("The compressor could not start");
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  const std::size_t written = out.size() - z.avail_out;
  deflateEnd(&z);
  // deflateBound is enough for one Z_FINISH, so anything else is a fault of the library.
  if (result != Z_STREAM_END) throw Exception("The compressor failed");
  out.resize(written);
  return out;
}

void AddVaryAcceptEncoding(THttpResponse& response) {
  const std::string* vary = response.Headers().Find("Vary");
  if (!vary || detail::TrimOws(*vary).empty()) return response.SetHeader("Vary", "Accept-Encoding");
  bool named = false;
  std::string_view list = *vary;
  while (!list.empty() && !named) {
    const std::size_t comma = list.find(',');
    const std::string_view name = detail::TrimOws(list.substr(0, comma));
    named = name == "*" || detail::IEquals(name, "Accept-Encoding");
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  if (!named) response.SetHeader("Vary", *vary + ", Accept-Encoding");
}

void GzipAnswer(THttpResponse& response, bool accepted, int level) {
  if (response.Headers().Has("Content-Encoding")) return;
  if (!GzipWorthIt(response.ContentType(), response.Body().size())) return;
  AddVaryAcceptEncoding(response);
  if (!accepted) return;
  std::string packed = GzipCompress(response.Body(), level);
  if (packed.size() >= response.Body().size()) return;
  response.SetBody(std::move(packed));
  response.SetHeader("Content-Encoding", "gzip");
}
