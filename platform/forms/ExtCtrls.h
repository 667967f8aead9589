// Decorative controls of the dialog model: a picture and a bevel line.
#pragma once

#include <string>

#include "platform/forms/Controls.h"

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner) : TControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The picture as the bytes of an image file (a device-independent bitmap, say); not decoded.
  const std::string& Picture() const { return FPicture; }
  void SetPicture(std::string bytes) { FPicture = std::move(bytes); }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool v) { FStretch = v; }

 private:
  std::string FPicture;
  bool FStretch = false;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };

class TBevel : public TControl {
 public:
  explicit TBevel(TComponent* owner) : TControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape v) { FShape = v; }

 private:
  TBevelShape FShape = bsBox;
};
