#include "platform/ide/ComponentEditor.h"

#include "platform/ide/DesignRegistry.h"

void TDefaultEditor::Edit() {
  std::vector<std::unique_ptr<TPropertyEditor>> editors =
      GetComponentProperties(Designer(), {Component()});
  FBest = nullptr;
  FBestRank = 0;
  bool proceed = true;
  for (auto& editor : editors) {
    EditProperty(*editor, proceed);
    if (!proceed) break;
  }
  TPropertyEditor* best = FBest;
  FBest = nullptr;
  if (best) best->Edit();
}

void TDefaultEditor::EditProperty(TPropertyEditor& prop, bool& proceed) {
  if (prop.PropInfo().Kind != TPropKind::Event) return;
  // The event a developer most likely wants a handler for when double-clicking.
  int rank = 1;
  if (SameText(prop.GetName(), "OnCreate"))
    rank = 4;
  else if (SameText(prop.GetName(), "OnChange"))
    rank = 3;
  else if (SameText(prop.GetName(), "OnClick"))
    rank = 2;
  if (rank > FBestRank) {
    FBest = &prop;
    FBestRank = rank;
  }
}
