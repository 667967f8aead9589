#include "platform/rtl/Log.h"

#include <cstdio>
#include <ctime>

void LogLine(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // One line per event, whatever the text holds (a driver's message spans several).
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  // One call per line: stdio locks the stream for it.
  std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}
