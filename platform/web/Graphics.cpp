#include "platform/web/Graphics.h"

#include <cctype>
#include <cstdio>

#include "platform/rtl/TypeInfo.h"

std::string ColorToCss(TColor color) {
  if (color == clNone) return {};
  const unsigned c = static_cast<unsigned>(color);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

const TClassInfo& TIWFont::StaticClassInfo() {
  static const TClassInfo info = TClassBuilder<TIWFont>("TIWFont", &TPersistent::StaticClassInfo())
                                     .Integer("Color", &TIWFont::Color, &TIWFont::SetColor, clNone)
                                     .Boolean("Bold", &TIWFont::Bold, &TIWFont::SetBold)
                                     .Boolean("Italic", &TIWFont::Italic, &TIWFont::SetItalic)
                                     .Integer("Size", &TIWFont::Size, &TIWFont::SetSize)
                                     .String("FontName", &TIWFont::FontName, &TIWFont::SetFontName)
                                     .Build();
  return info;
}

void TIWFont::Touch() {
  if (FSink) FSink->Changed();
}

void TIWFont::SetColor(TColor color) {
  if (FColor == color) return;
  FColor = color;
  Touch();
}

void TIWFont::SetBold(bool bold) {
  if (FBold == bold) return;
  FBold = bold;
  Touch();
}

void TIWFont::SetItalic(bool italic) {
  if (FItalic == italic) return;
  FItalic = italic;
  Touch();
}

void TIWFont::SetSize(int size) {
  if (FSize == size) return;
  FSize = size;
  Touch();
}

void TIWFont::SetFontName(const std::string& name) {
  if (FName == name) return;
  FName = name;
  Touch();
}

void TIWFont::Assign(const TPersistent& source) {
  const auto* f = dynamic_cast<const TIWFont*>(&source);
  if (!f) AssignError(source);
  FColor = f->FColor;
  FSize = f->FSize;
  FBold = f->FBold;
  FItalic = f->FItalic;
  FName = f->FName;
  Touch();
}

std::string TIWFont::Css() const {
  std::string css;
  if (FColor != clNone) css += "color:" + ColorToCss(FColor) + ";";
  if (FBold) css += "font-weight:bold;";
  if (FItalic) css += "font-style:italic;";
  if (FSize > 0) css += "font-size:" + std::to_string(FSize) + "pt;";
  if (!FName.empty()) {
    // Only letters, digits, blanks and hyphens reach the style attribute.
    std::string family;
    for (char ch : FName)
      if (std::isalnum(static_cast<unsigned char>(ch)) || ch == ' ' || ch == '-') family += ch;
    if (!family.empty()) css += "font-family:'" + family + "',sans-serif;";
  }
  return css;
}
