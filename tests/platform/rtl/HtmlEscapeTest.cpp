// HtmlEscape and AppendHtmlEscaped: the five characters markup gives meaning to become
// entities, wherever they stand, and everything else passes as it is.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace {

TEST(HtmlEscape, EscapesTheFiveMarkupCharactersAnywhereAndKeepsTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain text", "plain text"},
      {"&", "&amp;"},
      {"<b>", "&lt;b&gt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it&#39;s"},
      {"&&", "&amp;&amp;"},
      {"a<b>c&d\"e'f", "a&lt;b&gt;c&amp;d&quot;e&#39;f"},
      {"tail&", "tail&amp;"},
      {"&head", "&amp;head"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 passes untouched
      {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(HtmlEscape(in), want) << in;
    std::string out = "kept:";
    AppendHtmlEscaped(out, in);
    EXPECT_EQ(out, std::string("kept:").append(want)) << in;
  }
}

}  // namespace
