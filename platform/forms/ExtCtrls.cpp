#include "platform/forms/ExtCtrls.h"

const TClassInfo& TImage::StaticClassInfo() {
  static const TClassInfo info = TClassBuilder<TImage>("TImage", &TControl::StaticClassInfo())
                                     .Boolean("Stretch", &TImage::Stretch, &TImage::SetStretch)
                                     .Build();
  return info;
}

const TClassInfo& TBevel::StaticClassInfo() {
  static const TClassInfo info = TClassBuilder<TBevel>("TBevel", &TControl::StaticClassInfo())
                                     .Enum("Shape", &TBevel::Shape, &TBevel::SetShape,
                                           {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine",
                                            "bsLeftLine", "bsRightLine", "bsSpacer"},
                                           bsBox)
                                     .Build();
  return info;
}
