#include "platform/rtl/Resources.h"

#include "platform/rtl/SysUtils.h"

const TResourceEntry* FindResource(std::span<const TResourceEntry> resources, std::string_view name) {
  for (const TResourceEntry& r : resources)
    if (SameText(r.Name, name)) return &r;
  return nullptr;
}
