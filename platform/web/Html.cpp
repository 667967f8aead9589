#include "platform/web/Html.h"

#include <cstdio>

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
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
