#include "package/foundation/IconResources.h"

std::string_view IconGif(const TIconResource& icon) {
  const TResourceEntry* entry = FindResource(FoundationResources(), icon.ResourceName);
  return entry ? entry->Bytes : std::string_view();
}
