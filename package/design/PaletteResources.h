// The launchers' palette bitmaps, compiled in as resources named after each class in capitals.
#pragma once

#include <span>
#include <string_view>

#include "platform/rtl/Resources.h"

// Each entry is a 24x24 Windows bitmap, 8 bits per pixel with a 256-colour palette,
// uncompressed; its bottom-left pixel has the colour the palette shows as transparent.
std::span<const TResourceEntry> PaletteResources();

inline constexpr std::string_view kSecurityDlgBitmap = "TZAMIWSECURITYDLG";
inline constexpr std::string_view kFormPolicyDlgBitmap = "TZAMIWFORMPOLICYDLG";
inline constexpr std::string_view kChangePasswordDlgBitmap = "TZAMIWCHANGEPASSWORDDLG";
