// Building HTML text. Everything that is not markup by definition goes through Text or Attr,
// which escape it; Raw is for markup the caller vouches for.
#pragma once

#include <string>
#include <string_view>

class THtml {
 public:
  explicit THtml(std::string& out) : FOut(out) {}

  // "<tag" (attributes follow, then End or SelfEnd).
  THtml& Open(std::string_view tag);
  // ` name="value"` with the value escaped.
  THtml& Attr(std::string_view name, std::string_view value);
  THtml& Attr(std::string_view name, long long value);
  // ` name` (a boolean attribute) when on.
  THtml& Flag(std::string_view name, bool on = true);
  THtml& End();                        // ">"
  THtml& Close(std::string_view tag);  // "</tag>"
  THtml& Text(std::string_view text);  // escaped
  THtml& Raw(std::string_view markup);
  std::string& Out() { return FOut; }

 private:
  std::string& FOut;
};

// Escapes text for HTML content and attribute values, appending to out.
void AppendEscaped(std::string& out, std::string_view text);
// Appends markup the caller vouches for, giving every <img> without an alt attribute an
// empty one: a picture beside text that says the same is decoration to a screen reader.
void AppendMarkupWithAlt(std::string& out, std::string_view markup);
// Escapes text for a JavaScript string literal inside a script element (double quotes).
std::string JsString(std::string_view text);
