// Read-only resources compiled into the binary (see cmake/embed.cmake).
#pragma once

#include <span>
#include <string_view>

struct TResourceEntry {
  std::string_view Name;   // as stored; lookups ignore ASCII case
  std::string_view Bytes;  // static storage, never freed
};

// The entry named `name` ignoring ASCII case, or nullptr.
const TResourceEntry* FindResource(std::span<const TResourceEntry> resources, std::string_view name);
