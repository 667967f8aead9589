#pragma once
// The internal-file registry: URLs answered with resources compiled into the binary (icons,
// scripts). Resource names are looked up without regard to ASCII letter case; registering a
// URL again is harmless, so forms may register their icons each time they are created.
//
// Thread safety: every member may be called from any thread (readers share a lock).

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/Resources.h"
#include "platform/web/http/HttpTypes.h"

namespace detail {
class TInternalFilesImpl;
}

class TIWServerInternalFiles {
 public:
  // Constant-initialised, so other start-up code may register before main() runs.
  constexpr TIWServerInternalFiles() noexcept {}
  ~TIWServerInternalFiles();
  TIWServerInternalFiles(const TIWServerInternalFiles&) = delete;
  TIWServerInternalFiles& operator=(const TIWServerInternalFiles&) = delete;

  // Makes the resources of a table available to Add. Adding the same table again does
  // nothing. The table and its bytes must live as long as the registry (static storage).
  void AddResources(std::span<const TResourceEntry> resources);

  // Serves the resource at the URL (an absolute path such as "/files/user.gif"). The last
  // registration of a URL wins. Raises Exception "Resource not found: NAME" when no table
  // holds the resource, and Exception for a URL that is not an absolute path.
  void Add(std::string_view resourceName, std::string_view url);

  // The bytes registered at the URL, or nullopt.
  std::optional<std::string_view> Find(std::string_view url) const;

  // Answers a request for a registered URL and returns true; returns false (response left
  // alone) for any other URL. GET and HEAD get the bytes unchanged with their content type,
  // "Cache-Control: public, max-age=86400" and an ETag; a matching If-None-Match gets 304;
  // other methods get 405.
  bool Serve(const THttpRequest& request, THttpResponse& response) const;
  // Serve, and with offerGzip a file of a type that compresses (IsCompressibleType, over
  // kGzipMinBytes) goes out gzip-compressed to a request whose Accept-Encoding allows it:
  // compressed once when registered, with an ETag of its own ("...-gzip"), and both forms
  // carry "Vary: Accept-Encoding".
  bool Serve(const THttpRequest& request, THttpResponse& response, bool offerGzip) const;

 private:
  detail::TInternalFilesImpl& Impl() const;

  // The state is made on first use; the deleter keeps the header free of its definition.
  struct TImplDeleter {
    void operator()(detail::TInternalFilesImpl* impl) const;
  };
  mutable std::once_flag FOnce;
  mutable std::unique_ptr<detail::TInternalFilesImpl, TImplDeleter> FImpl;
};

// The process's registry, which the package's forms fill and the application's server serves.
extern TIWServerInternalFiles gInternalFiles;

// The content type served for a file name's extension ("image/gif" for "x.GIF");
// "application/octet-stream" when unknown.
std::string_view ContentTypeForName(std::string_view name);
