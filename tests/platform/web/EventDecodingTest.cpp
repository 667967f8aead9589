// Posted form fields into an event: the framework's own fields by name, the rest as values.
#include <gtest/gtest.h>

#include "platform/web/Application.h"

namespace {

TEST(EventDecoding, TakesTheFrameworksFieldsAndKeepsTheRestInOrder) {
  const TIWEvent e = DecodeEvent({{"_form", "F1"},
                                  {"EDA", "1"},
                                  {"_ctl", "BTGO"},
                                  {"_csrf", "secret"},
                                  {"_kind", "click"},
                                  {"EDA", "2"},
                                  {"_arg", "7"},
                                  {"_form", "F2"},  // the last wins
                                  {"", "x"},
                                  {"_other", "y"}});
  EXPECT_EQ(e.FormId, "F2");
  EXPECT_EQ(e.Control, "BTGO");
  EXPECT_EQ(e.Kind, "click");
  EXPECT_EQ(e.Arg, "7");
  const std::vector<std::pair<std::string, std::string>> values = {
      {"EDA", "1"}, {"EDA", "2"}, {"", "x"}, {"_other", "y"}};
  EXPECT_EQ(e.Values, values);
  const TIWEvent none = DecodeEvent({});
  EXPECT_TRUE(none.FormId.empty() && none.Control.empty() && none.Values.empty());
}

}  // namespace
