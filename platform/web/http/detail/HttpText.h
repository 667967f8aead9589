#pragma once
// Text helpers shared by the HTTP layer's sources. ASCII-only case folding, as HTTP needs.

#include <optional>
#include <string>
#include <string_view>

namespace detail {

// Strips spaces and tabs at both ends.
std::string_view TrimOws(std::string_view s);

// Percent-decodes s; '+' becomes a space when plusIsSpace (form encoding). nullopt on a
// malformed escape.
std::optional<std::string> PercentDecode(std::string_view s, bool plusIsSpace);

// True when s is well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view s);

}  // namespace detail
