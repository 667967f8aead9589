// String lists from text: CommaText (the classic rules: ',' and '"', spaces split outside
// quotes), DelimitedText with a delimiter and strictness taken from the input, and Text.
// CommaText must round-trip: the text a list writes reads back into the same list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/rtl/Strings.h"

namespace {

void Require(bool ok, const char* what, std::string_view text) {
  if (ok) return;
  std::fprintf(stderr, "violated: %s (text: %.*s)\n", what, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

void RoundTrip(const TStringList& list, std::string_view input) {
  const std::string comma = list.CommaText();
  TStringList back;
  back.SetCommaText(comma);
  Require(back.Equals(list), "CommaText reads back into the same list", input);
  Require(back.CommaText() == comma, "CommaText is written the same way again", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char delimiter = static_cast<char>(data[0]);
  const bool strict = data[1] & 1;
  const bool sorted = data[1] & 2;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  TStringList list;
  list.SetCommaText(text);
  RoundTrip(list, text);

  TStringList delimited;
  delimited.SetDelimiter(delimiter);
  delimited.SetStrictDelimiter(strict);
  delimited.SetDelimitedText(text);
  // What the custom rules read is a list like any other: as CommaText it round-trips too.
  RoundTrip(delimited, text);
  (void)delimited.DelimitedText();

  TStringList lines;
  lines.SetSorted(sorted);
  lines.SetText(text);
  RoundTrip(lines, text);
  (void)lines.IndexOf(text.substr(0, text.find('\n')));
  return 0;
}
