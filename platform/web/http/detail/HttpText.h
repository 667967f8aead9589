#pragma once
// Text helpers shared by the HTTP layer's sources. ASCII-only case folding, as HTTP needs.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace detail {

// RFC 9110 token characters (header field names, cookie names), as a table: this is asked
// for every byte of every field name the server sends.
inline constexpr std::array<bool, 256> kTokenChars = [] {
  std::array<bool, 256> t{};
  for (int c = 0x21; c < 0x7F; ++c) t[c] = true;
  for (char c : std::string_view("()<>@,;:\\\"/[]?={}")) t[static_cast<unsigned char>(c)] = false;
  return t;
}();
constexpr bool IsTokenChar(unsigned char c) {
  return kTokenChars[c];
}

// SameText for the hot paths (header look-ups): inline, and the lengths decide most calls.
constexpr bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x == y) continue;
    if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z') return false;
  }
  return true;
}

// Strips spaces and tabs at both ends.
std::string_view TrimOws(std::string_view s);

// Percent-decodes s; '+' becomes a space when plusIsSpace (form encoding). nullopt on a
// malformed escape.
std::optional<std::string> PercentDecode(std::string_view s, bool plusIsSpace);

// True when s is well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view s);

}  // namespace detail
