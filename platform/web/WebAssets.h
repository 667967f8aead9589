// The framework's browser-side files, compiled in (see CMakeLists.txt), and their URLs.
#pragma once

#include <span>

#include "platform/rtl/Resources.h"

std::span<const TResourceEntry> WebAssets();

// Registers the files with gInternalFiles under /assets/ (htmx.min.js, idiomorph-ext.min.js,
// zam-web.js, zam-web.css). Repeated calls are harmless.
void RegisterWebAssets();
