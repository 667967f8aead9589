#include "platform/forms/Controls.h"

#include "platform/forms/Form.h"

const TClassInfo& TControl::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TControl>("TControl", &TComponent::StaticClassInfo())
          .Integer("Left", &TControl::Left, &TControl::SetLeft, 0)
          .Integer("Top", &TControl::Top, &TControl::SetTop, 0)
          .Integer("Width", &TControl::Width, &TControl::SetWidth, 0)
          .Integer("Height", &TControl::Height, &TControl::SetHeight, 0)
          .Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled, true)
          .Boolean("Visible", &TControl::Visible, &TControl::SetVisible, true)
          .String("Hint", &TControl::Hint, &TControl::SetHint)
          .NoFactory()
          .Build();
  return info;
}

TForm* GetParentForm(const TComponent& control) {
  for (TComponent* c = control.Owner(); c; c = c->Owner())
    if (auto* f = dynamic_cast<TForm*>(c)) return f;
  return nullptr;
}
