// Colours and fonts of the web controls.
//
// TColor keeps the class library's colour numbers: red in the low byte, green in the second,
// blue in the third (16711680 is pure blue). clNone means "the page's default".
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Classes.h"

using TColor = std::int32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clWebRED = 0x0000FF;
inline constexpr TColor clWebBLUE = 0xFF0000;
inline constexpr TColor clWebWHITE = 0xFFFFFF;

// "#RRGGBB" for a colour number; "" for clNone.
std::string ColorToCss(TColor color);

namespace detail {
// Whoever shows a font hears of its changes, so the change reaches the next answer.
class TChangeSink {
 public:
  virtual void Changed() = 0;

 protected:
  ~TChangeSink() = default;
};
}  // namespace detail

class TIWFont : public TPersistent {
 public:
  explicit TIWFont(detail::TChangeSink* sink = nullptr) : FSink(sink) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  bool Bold() const { return FBold; }
  void SetBold(bool bold);
  bool Italic() const { return FItalic; }
  void SetItalic(bool italic);
  // Points; 0 keeps the page's size.
  int Size() const { return FSize; }
  void SetSize(int size);
  // A font family ("Tahoma"); empty keeps the page's font.
  const std::string& FontName() const { return FName; }
  void SetFontName(const std::string& name);

  void Assign(const TPersistent& source) override;
  // The CSS declarations for this font ("color:#0000FF;font-weight:bold;"), "" for defaults.
  std::string Css() const;

 private:
  void Touch();

  detail::TChangeSink* FSink;
  TColor FColor = clNone;
  int FSize = 0;
  bool FBold = false;
  bool FItalic = false;
  std::string FName;
};
