#include "platform/web/WebAssets.h"

#include <mutex>

#include "platform/web/http/InternalFiles.h"

void RegisterWebAssets() {
  static std::once_flag once;
  std::call_once(once, [] {
    gInternalFiles.AddResources(WebAssets());
    gInternalFiles.Add("ZAM_HTMX_JS", "/assets/htmx.min.js");
    gInternalFiles.Add("ZAM_IDIOMORPH_JS", "/assets/idiomorph-ext.min.js");
    gInternalFiles.Add("ZAM_WEB_JS", "/assets/zam-web.js");
    gInternalFiles.Add("ZAM_WEB_CSS", "/assets/zam-web.css");
  });
}
