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
      // Long text is looked through sixteen characters at a time: a character to escape
      // first, last and on either side of each step's edge, and none in a long run.
      {"0123456789abcde&", "0123456789abcde&amp;"},
      {"0123456789abcdef<", "0123456789abcdef&lt;"},
      {"0123456789abcdef0123456789abcde'x", "0123456789abcdef0123456789abcde&#39;x"},
      {">123456789abcdef0123456789abcdef\"", "&gt;123456789abcdef0123456789abcdef&quot;"},
      {std::string(40, 'x'), std::string(40, 'x')},
      {std::string(17, '&'),
       [] {
         std::string e;
         for (int i = 0; i < 17; ++i) e += "&amp;";
         return e;
       }()},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(HtmlEscape(in), want) << in;
    std::string out = "kept:";
    AppendHtmlEscaped(out, in);
    EXPECT_EQ(out, std::string("kept:").append(want)) << in;
  }
}

}  // namespace
