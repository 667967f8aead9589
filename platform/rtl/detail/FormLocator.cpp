// Finding the place in a form file's text that a reader's error names ("components[2].class"),
// so that a message can give its line and column. The text has already been parsed, so the
// scanner may assume it is well-formed JSON.
#include <cctype>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/rtl/Streaming.h"

namespace {

using TStep = std::variant<std::string, size_t>;  // a member name, or an array index

std::optional<std::vector<TStep>> Steps(std::string_view where) {
  std::vector<TStep> steps;
  size_t i = 0;
  while (i < where.size()) {
    const size_t start = i;
    while (i < where.size() && where[i] != '.' && where[i] != '[') ++i;
    if (i > start) steps.emplace_back(std::string(where.substr(start, i - start)));
    while (i < where.size() && where[i] == '[') {
      size_t n = 0, digits = 0;
      for (++i; i < where.size() && std::isdigit(static_cast<unsigned char>(where[i])); ++i) {
        n = n * 10 + static_cast<size_t>(where[i] - '0');
        ++digits;
      }
      if (!digits || i >= where.size() || where[i] != ']') return std::nullopt;
      ++i;
      steps.emplace_back(n);
    }
    if (i < where.size()) {
      if (where[i] != '.') return std::nullopt;
      ++i;
    }
  }
  return steps;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : FText(text) {}

  // The offset of the value at steps[from...] in the value starting at FAt, or npos.
  size_t Find(const std::vector<TStep>& steps, size_t from) {
    Space();
    if (from == steps.size()) return FAt;
    if (const auto* name = std::get_if<std::string>(&steps[from])) {
      if (Peek() != '{') return std::string_view::npos;
      ++FAt;
      for (;;) {
        Space();
        if (Peek() != '"') return std::string_view::npos;
        const std::string key = String();
        Space();
        if (Peek() != ':') return std::string_view::npos;
        ++FAt;
        if (key == *name) return Find(steps, from + 1);
        SkipValue();
        Space();
        if (Peek() != ',') return std::string_view::npos;
        ++FAt;
      }
    }
    const size_t index = std::get<size_t>(steps[from]);
    if (Peek() != '[') return std::string_view::npos;
    ++FAt;
    for (size_t i = 0;; ++i) {
      Space();
      if (Peek() == ']') return std::string_view::npos;
      if (i == index) return Find(steps, from + 1);
      SkipValue();
      Space();
      if (Peek() != ',') return std::string_view::npos;
      ++FAt;
    }
  }

 private:
  char Peek() const { return FAt < FText.size() ? FText[FAt] : '\0'; }
  void Space() {
    while (FAt < FText.size() && std::isspace(static_cast<unsigned char>(FText[FAt]))) ++FAt;
  }
  // A string's text with its escapes left as written: member names are identifiers.
  std::string String() {
    std::string r;
    for (++FAt; FAt < FText.size() && FText[FAt] != '"'; ++FAt) {
      if (FText[FAt] == '\\') ++FAt;
      if (FAt < FText.size()) r += FText[FAt];
    }
    ++FAt;
    return r;
  }
  void SkipValue() {
    Space();
    if (Peek() == '"') {
      String();
      return;
    }
    if (Peek() == '{' || Peek() == '[') {
      int depth = 0;
      while (FAt < FText.size()) {
        const char c = FText[FAt];
        if (c == '"') {
          String();
          continue;
        }
        ++FAt;
        if (c == '{' || c == '[') ++depth;
        if ((c == '}' || c == ']') && --depth == 0) return;
      }
      return;
    }
    while (FAt < FText.size() && FText[FAt] != ',' && FText[FAt] != '}' && FText[FAt] != ']' &&
           !std::isspace(static_cast<unsigned char>(FText[FAt])))
      ++FAt;
  }

  std::string_view FText;
  size_t FAt = 0;
};

}  // namespace

std::string FormFileLocation(std::string_view text, std::string_view where) {
  const std::optional<std::vector<TStep>> steps = Steps(where);
  if (!steps || steps->empty()) return std::string();
  const size_t at = Scanner(text).Find(*steps, 0);
  if (at == std::string_view::npos || at >= text.size()) return std::string();
  size_t line = 1, column = 1;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}
