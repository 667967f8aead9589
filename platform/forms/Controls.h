// The dialog model's control base: what every control of a design-time dialog has. Controls are
// owned by their form (the form is their owner component); there is no separate parent tree,
// because the dialogs are driven through their controls' state, not laid out on a screen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Classes.h"

class TForm;

// RGB colours as 0x00BBGGRR, the class library's order.
using TColor = uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clBtnFace = 0xF0F0F0;

struct TFont {
  std::string Name = "Tahoma";
  int Size = 8;
  TColor Color = clBlack;
  bool Bold = false;
  bool Underline = false;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner) : TComponent(owner) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  int Left() const { return FLeft; }
  void SetLeft(int v) { FLeft = v; }
  int Top() const { return FTop; }
  void SetTop(int v) { FTop = v; }
  int Width() const { return FWidth; }
  void SetWidth(int v) { FWidth = v; }
  int Height() const { return FHeight; }
  void SetHeight(int v) { FHeight = v; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& v) { FHint = v; }

  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }

 private:
  bool FVisible = true;
  bool FEnabled = true;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  std::string FHint;
  TFont FFont;
};

// The form that holds `control`: its nearest owner that is a TForm, or nullptr.
TForm* GetParentForm(const TComponent& control);
