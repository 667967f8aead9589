#include "platform/web/Html.h"

#include <cctype>
#include <cstdio>

#include "platform/rtl/SysUtils.h"

void AppendEscaped(std::string& out, std::string_view text) {
  AppendHtmlEscaped(out, text);
}

namespace {

bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix) {
  if (s.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[at + i])) != prefix[i]) return false;
  return true;
}

}  // namespace

void AppendMarkupWithAlt(std::string& out, std::string_view markup) {
  std::size_t from = 0;
  for (std::size_t at = markup.find('<'); at != std::string_view::npos;
       at = markup.find('<', at + 1)) {
    if (!StartsWithNoCase(markup, at, "<img")) continue;
    const std::size_t name = at + 4;
    if (name < markup.size() && !std::isspace(static_cast<unsigned char>(markup[name])) &&
        markup[name] != '>' && markup[name] != '/')
      continue;  // another tag whose name starts with "img"
    const std::size_t end = markup.find('>', name);
    const std::string_view tag =
        markup.substr(name, end == std::string_view::npos ? std::string_view::npos : end - name);
    bool hasAlt = false;
    for (std::size_t i = 0; i < tag.size() && !hasAlt; ++i) {
      if (!std::isspace(static_cast<unsigned char>(tag[i])) || !StartsWithNoCase(tag, i + 1, "alt"))
        continue;
      const std::size_t after = i + 4;
      hasAlt = after >= tag.size() || tag[after] == '=' ||
               std::isspace(static_cast<unsigned char>(tag[after]));
    }
    if (hasAlt) continue;
    out.append(markup.substr(from, name - from));
    out += " alt=\"\"";
    from = name;
  }
  out.append(markup.substr(from));
}

std::string JsString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'') {
      // <, > and & as escapes keep "</script>" and comments out of the script element.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

THtml& THtml::Open(std::string_view tag) {
  FOut += '<';
  FOut += tag;
  return *this;
}

THtml& THtml::Attr(std::string_view name, std::string_view value) {
  FOut += ' ';
  FOut += name;
  FOut += "=\"";
  AppendEscaped(FOut, value);
  FOut += '"';
  return *this;
}

THtml& THtml::Attr(std::string_view name, long long value) {
  FOut += ' ';
  FOut += name;
  FOut += "=\"";
  FOut += std::to_string(value);
  FOut += '"';
  return *this;
}

THtml& THtml::Flag(std::string_view name, bool on) {
  if (on) {
    FOut += ' ';
    FOut += name;
  }
  return *this;
}

THtml& THtml::End() {
  FOut += '>';
  return *this;
}

THtml& THtml::Close(std::string_view tag) {
  FOut += "</";
  FOut += tag;
  FOut += '>';
  return *this;
}

THtml& THtml::Text(std::string_view text) {
  AppendEscaped(FOut, text);
  return *this;
}

THtml& THtml::Raw(std::string_view markup) {
  FOut += markup;
  return *this;
}
