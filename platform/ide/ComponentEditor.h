// Component editors: the verbs a designed component adds to its context menu and what
// double-click does. The host creates an editor for one component when it needs one and
// discards it afterwards.
#pragma once

#include <string>

#include "platform/ide/PropertyEditor.h"

class TComponentEditor {
 public:
  // `component` is the designed component; `designer` may be nullptr outside a designer.
  TComponentEditor(TComponent* component, IDesigner* designer)
      : FComponent(component), FDesigner(designer) {}
  virtual ~TComponentEditor() = default;
  TComponentEditor(const TComponentEditor&) = delete;
  TComponentEditor& operator=(const TComponentEditor&) = delete;

  // Double-click. The base does nothing.
  virtual void Edit() {}
  virtual void ExecuteVerb(int index) {}
  virtual std::string GetVerb(int index) const { return std::string(); }
  virtual int GetVerbCount() const { return 0; }

  TComponent* Component() const { return FComponent; }
  IDesigner* Designer() const { return FDesigner; }
  IDesigner* GetDesigner() const { return FDesigner; }

 private:
  TComponent* FComponent;
  IDesigner* FDesigner;
};

// The editor every component has when no other is registered for its class. Edit walks the
// component's properties (with the editors the registry assigns them) through EditProperty
// until one asks to stop; the default EditProperty picks an event (OnCreate, then OnChange,
// then OnClick, then the first event) whose editor's Edit runs after the walk.
class TDefaultEditor : public TComponentEditor {
 public:
  static constexpr const char* EditorName = "TDefaultEditor";
  using TComponentEditor::TComponentEditor;

  void Edit() override;

 protected:
  // Called for each property in turn; set `proceed` to false to end the walk. The base keeps
  // the best event property in mind and never stops the walk.
  virtual void EditProperty(TPropertyEditor& prop, bool& proceed);

 private:
  TPropertyEditor* FBest = nullptr;  // one of the walk's editors, alive until Edit returns
  int FBestRank = 0;
};
