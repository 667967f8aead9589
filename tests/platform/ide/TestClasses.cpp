#include "TestClasses.h"

const TClassInfo& TSettings::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TSettings>("TSettings", &TPersistent::StaticClassInfo())
          .String("Host", &TSettings::Host, &TSettings::SetHost)
          .Build();
  return info;
}

const TClassInfo& TSpecialSettings::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TSpecialSettings>("TSpecialSettings", &TSettings::StaticClassInfo()).Build();
  return info;
}

TWidget::~TWidget() = default;

void TWidget::SetBuddy(TOther* v) {
  if (FBuddy) FBuddy->RemoveFreeNotification(this);
  FBuddy = v;
  if (FBuddy) FBuddy->FreeNotification(this);
}

void TWidget::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == FBuddy) FBuddy = nullptr;
}

const TClassInfo& TWidget::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TWidget>("TWidget", &TComponent::StaticClassInfo())
          .String("Caption", &TWidget::Caption, &TWidget::SetCaption)
          .Integer("Count", &TWidget::Count, &TWidget::SetCount)
          .Boolean("Flag", &TWidget::Flag, &TWidget::SetFlag)
          .Enum("Mode", &TWidget::Mode, &TWidget::SetMode, {"mdOff", "mdOn", "mdAuto"})
          .Component<TOther>("Buddy", &TWidget::Buddy, &TWidget::SetBuddy)
          .Object<TSettings>("Settings", &TWidget::Settings)
          .Event("OnClick", &TWidget::OnClick, &TWidget::SetOnClick)
          .Event("OnChange", &TWidget::OnChange, &TWidget::SetOnChange)
          .Build();
  return info;
}

const TClassInfo& TSpecialWidget::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TSpecialWidget>("TSpecialWidget", &TWidget::StaticClassInfo())
          .String("Extra", &TSpecialWidget::Extra, &TSpecialWidget::SetExtra)
          .Event("OnCreate", &TSpecialWidget::OnCreate, &TSpecialWidget::SetOnCreate)
          .Build();
  return info;
}

const TClassInfo& TOther::StaticClassInfo() {
  static const TClassInfo info = TClassBuilder<TOther>("TOther", &TComponent::StaticClassInfo())
                                     .String("Caption", &TOther::Caption, &TOther::SetCaption)
                                     .Build();
  return info;
}

const TClassInfo& TTestRoot::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TTestRoot>("TTestRoot", &TComponent::StaticClassInfo())
          .Method("Handler", &TTestRoot::Handler)
          .Build();
  return info;
}
