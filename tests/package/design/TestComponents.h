// Component classes a designed form may hold, for the form-policy editor's filter and class
// pictures: a page with only TabVisible, a data-aware text, and a component with no flags.
#pragma once

#include "platform/forms/Controls.h"

class TTabPage : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TTabPage>("TTabPage", &TComponent::StaticClassInfo())
            .Boolean("TabVisible", &TTabPage::TabVisible, &TTabPage::SetTabVisible, true)
            .Build();
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool v) { FTabVisible = v; }

 private:
  bool FTabVisible = true;
};

class TDBText : public TControl {
 public:
  using TControl::TControl;
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TDBText>("TDBText", &TControl::StaticClassInfo()).Build();
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// Upper-cases to TLABEL, but is not the label class: matched by name, its own node.
class Tlabel : public TControl {
 public:
  using TControl::TControl;
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info =
        TClassBuilder<Tlabel>("Tlabel", &TControl::StaticClassInfo()).Build();
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TTimerLike : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TTimerLike>("TTimerLike", &TComponent::StaticClassInfo()).Build();
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};
