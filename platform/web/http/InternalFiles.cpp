#include "platform/web/http/InternalFiles.h"

#include <sodium.h>

#include <algorithm>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/web/http/Gzip.h"
#include "platform/web/http/detail/HttpText.h"

constinit TIWServerInternalFiles gInternalFiles;

namespace detail {

class TInternalFilesImpl {
 public:
  struct TFile {
    const TResourceEntry* Resource;
    std::string ETag;
    std::string_view ContentType;
    // The bytes gzip-compressed once, at registration, with their own validator; empty when
    // the type does not compress or the file is too small to gain from it.
    std::string Gzipped;
    std::string GzipETag;
  };

  TInternalFilesImpl() {
    if (sodium_init() < 0) throw Exception("TIWServerInternalFiles: libsodium failed to start");
  }

  mutable std::shared_mutex Mutex;
  std::vector<std::span<const TResourceEntry>> Sources;  // guarded by Mutex
  std::unordered_map<std::string, TFile> Files;          // by URL; guarded by Mutex
};

}  // namespace detail

namespace {

// A strong validator from the bytes themselves, so it survives restarts and rebuilds that
// do not change the file.
std::string MakeETag(std::string_view bytes) {
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size(), nullptr, 0);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  std::string etag;
  etag.reserve(sizeof hex + 1);
  etag += '"';
  etag += hex;
  etag += '"';
  return etag;
}

bool ETagMatches(std::string_view ifNoneMatch, std::string_view etag) {
  while (!ifNoneMatch.empty()) {
    std::size_t comma = ifNoneMatch.find(',');
    std::string_view tag = detail::TrimOws(ifNoneMatch.substr(0, comma));
    ifNoneMatch =
        comma == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(comma + 1);
    if (tag == "*") return true;
    if (tag.starts_with("W/")) tag.remove_prefix(2);  // weak comparison, as for GET
    if (tag == etag) return true;
  }
  return false;
}

}  // namespace

TIWServerInternalFiles::~TIWServerInternalFiles() = default;

void TIWServerInternalFiles::TImplDeleter::operator()(detail::TInternalFilesImpl* impl) const {
  delete impl;
}

detail::TInternalFilesImpl& TIWServerInternalFiles::Impl() const {
  std::call_once(FOnce, [this] { FImpl.reset(new detail::TInternalFilesImpl()); });
  return *FImpl;
}

void TIWServerInternalFiles::AddResources(std::span<const TResourceEntry> resources) {
  auto& impl = Impl();
  std::unique_lock lock(impl.Mutex);
  auto same = [&](std::span<const TResourceEntry> s) {
    return s.data() == resources.data() && s.size() == resources.size();
  };
  if (std::none_of(impl.Sources.begin(), impl.Sources.end(), same))
    impl.Sources.push_back(resources);
}

void TIWServerInternalFiles::Add(std::string_view resourceName, std::string_view url) {
  if (url.empty() || url.front() != '/' || url.find_first_of("?#") != std::string_view::npos)
    throw Exception("Invalid internal file URL: " + std::string(url));
  auto& impl = Impl();
  {
    // Forms register their icons every time they are created: the common case is a URL
    // already registered to the same resource, answered under the shared lock.
    std::shared_lock lock(impl.Mutex);
    auto it = impl.Files.find(std::string(url));
    if (it != impl.Files.end() && SameText(it->second.Resource->Name, resourceName)) return;
  }
  const TResourceEntry* found = nullptr;
  {
    std::shared_lock lock(impl.Mutex);
    for (const auto& source : impl.Sources)
      if ((found = FindResource(source, resourceName))) break;
  }
  if (!found) throw Exception("Resource not found: " + std::string(resourceName));
  // Hashed and compressed outside the lock: the network threads serve under it.
  detail::TInternalFilesImpl::TFile file{
      found, MakeETag(found->Bytes), ContentTypeForName(url), {}, {}};
  if (GzipWorthIt(file.ContentType, found->Bytes.size())) {
    std::string packed = GzipCompress(found->Bytes, 9);
    if (packed.size() < found->Bytes.size()) {
      file.Gzipped = std::move(packed);
      // Another representation, so another strong validator (RFC 9110 8.8.3).
      file.GzipETag = file.ETag.substr(0, file.ETag.size() - 1) + "-gzip\"";
    }
  }
  std::unique_lock lock(impl.Mutex);
  impl.Files.insert_or_assign(std::string(url), std::move(file));
}

std::optional<std::string_view> TIWServerInternalFiles::Find(std::string_view url) const {
  auto& impl = Impl();
  std::shared_lock lock(impl.Mutex);
  auto it = impl.Files.find(std::string(url));
  if (it == impl.Files.end()) return std::nullopt;
  return it->second.Resource->Bytes;
}

bool TIWServerInternalFiles::Serve(const THttpRequest& request, THttpResponse& response) const {
  return Serve(request, response, false);
}

bool TIWServerInternalFiles::Serve(const THttpRequest& request, THttpResponse& response,
                                   bool offerGzip) const {
  auto& impl = Impl();
  std::shared_lock lock(impl.Mutex);
  auto it = impl.Files.find(request.Path());
  if (it == impl.Files.end()) return false;
  const auto& file = it->second;
  if (request.Method() != "GET" && request.Method() != "HEAD") {
    lock.unlock();
    SetErrorPage(response, 405);
    response.SetHeader("Allow", "GET, HEAD");
    return true;
  }
  // Both representations vary with Accept-Encoding once one of them is gzip.
  const bool varies = offerGzip && !file.Gzipped.empty();
  const bool gzip = varies && AcceptsGzip(request.Header("Accept-Encoding"));
  const std::string& etag = gzip ? file.GzipETag : file.ETag;
  response.SetHeader("Cache-Control", "public, max-age=86400");
  response.SetHeader("ETag", etag);
  if (varies) response.SetHeader("Vary", "Accept-Encoding");
  const std::string* ifNoneMatch = request.Headers().Find("If-None-Match");
  if (ifNoneMatch && ETagMatches(*ifNoneMatch, etag)) {
    response.SetStatus(304);
    response.SetBody({});
    return true;
  }
  response.SetStatus(200);
  response.SetContentType(std::string(file.ContentType));
  if (gzip) {
    response.SetHeader("Content-Encoding", "gzip");
    response.SetBody(file.Gzipped);
  } else {
    // The bytes have static storage; the copy is the response's own.
    response.SetBody(std::string(file.Resource->Bytes));
  }
  return true;
}

std::string_view ContentTypeForName(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".gif", "image/gif"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".svg", "image/svg+xml"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".woff2", "font/woff2"},
  };
  for (const auto& [ext, type] : kTypes)
    if (name.size() > ext.size() && SameText(name.substr(name.size() - ext.size()), ext))
      return type;
  return "application/octet-stream";
}
