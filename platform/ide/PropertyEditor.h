// Property editors: what the property inspector shows for one property of the selected
// objects and how it changes it. The host creates an editor when it needs one and discards it
// afterwards; editors keep no state of their own. A registered editor class is a
// TPropertyEditorClass (see DesignRegistry.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ide/DesignIntf.h"
#include "platform/rtl/Classes.h"

class TPropertyEditor;
using TGetStrProc = std::function<void(const std::string& value)>;
using TGetPropProc = std::function<void(std::unique_ptr<TPropertyEditor> editor)>;

// What an editor is created on: the designer, the selected objects (at least one) and the
// property, which every one of them has.
struct TPropertyEditorContext {
  IDesigner* Designer = nullptr;
  std::vector<TPersistent*> Instances;
  const TPropInfo* Prop = nullptr;
};

class TPropertyEditor {
 public:
  static constexpr const char* EditorName = "TPropertyEditor";
  explicit TPropertyEditor(TPropertyEditorContext context);
  virtual ~TPropertyEditor() = default;
  TPropertyEditor(const TPropertyEditor&) = delete;
  TPropertyEditor& operator=(const TPropertyEditor&) = delete;

  // The inspector's questions and actions. Defaults: paRevertable (and paMultiSelect for
  // scalars); "" as value; SetValue ignores the text; no values; Edit steps a value list to
  // its next value; AllEqual is true for one selected object only; no sub-properties.
  virtual bool AllEqual() const;
  virtual void Edit();
  virtual TPropertyAttributes GetAttributes() const;
  virtual std::string GetValue() const;
  virtual void SetValue(const std::string& value);
  virtual void GetValues(const TGetStrProc& proc);
  virtual void GetProperties(const TGetPropProc& proc);

  const std::string& GetName() const { return FContext.Prop->Name; }
  const TPropInfo& PropInfo() const { return *FContext.Prop; }
  int PropCount() const { return static_cast<int>(FContext.Instances.size()); }
  // The index-th selected object; raises EListError outside 0..PropCount()-1.
  TPersistent* GetComponent(int index) const;
  IDesigner* Designer() const { return FContext.Designer; }
  IDesigner* GetDesigner() const { return FContext.Designer; }

  // Typed access to the property's value on the first (or index-th) selected object. The
  // setters write every selected object and then tell the designer it was modified.
  std::string GetStrValue() const { return GetStrValueAt(0); }
  std::string GetStrValueAt(int index) const;
  void SetStrValue(const std::string& value);
  int64_t GetOrdValue() const { return GetOrdValueAt(0); }
  int64_t GetOrdValueAt(int index) const;
  void SetOrdValue(int64_t value);
  double GetFloatValue() const;
  void SetFloatValue(double value);
  // Object properties: the owned sub-object; Component properties: the referenced component.
  TPersistent* GetObjectValue() const { return GetObjectValueAt(0); }
  TPersistent* GetObjectValueAt(int index) const;
  void SetComponentValue(TComponent* value);

  // Tells the designer (when there is one) that the designed form changed.
  void Modified();

 private:
  TPropertyEditorContext FContext;
};

// The editors used where no registration matches, one per property kind.
class TOrdinalProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() const override;
};

class TIntegerProperty : public TOrdinalProperty {
 public:
  static constexpr const char* EditorName = "TIntegerProperty";
  using TOrdinalProperty::TOrdinalProperty;
  std::string GetValue() const override;
  void SetValue(const std::string& value) override;  // EConvertError for non-integers
};

// Enumerations and Booleans: the value is the ordinal's name.
class TEnumProperty : public TOrdinalProperty {
 public:
  static constexpr const char* EditorName = "TEnumProperty";
  using TOrdinalProperty::TOrdinalProperty;
  TPropertyAttributes GetAttributes() const override;
  std::string GetValue() const override;
  // Raises EPropertyError "Invalid property value" for a name that is not one of the values.
  void SetValue(const std::string& value) override;
  void GetValues(const TGetStrProc& proc) override;

 private:
  std::vector<std::string> Names() const;
};

class TStringProperty : public TPropertyEditor {
 public:
  static constexpr const char* EditorName = "TStringProperty";
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() const override;
  std::string GetValue() const override { return GetStrValue(); }
  void SetValue(const std::string& value) override { SetStrValue(value); }
};

class TFloatProperty : public TPropertyEditor {
 public:
  static constexpr const char* EditorName = "TFloatProperty";
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() const override;  // the same number on every selected object
  std::string GetValue() const override;
  void SetValue(const std::string& value) override;
};

// A reference to another component of the designed form, chosen by name.
class TComponentProperty : public TPropertyEditor {
 public:
  static constexpr const char* EditorName = "TComponentProperty";
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() const override;  // the same component (or none) on every selected object
  TPropertyAttributes GetAttributes() const override;
  std::string GetValue() const override;  // the component's name, or ""
  // "" clears the reference; otherwise the root's component of that name and of the
  // property's class, else EPropertyError "Invalid property value".
  void SetValue(const std::string& value) override;
  void GetValues(const TGetStrProc& proc) override;  // root's components of the class
};

// An owned sub-object: shown as "(TClassName)" and unfolded into its own properties.
class TClassProperty : public TPropertyEditor {
 public:
  static constexpr const char* EditorName = "TClassProperty";
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() const override;
  // The shown value is the class: the same for objects of one class, whatever they hold
  // (their sub-properties say whether those differ).
  bool AllEqual() const override;
  std::string GetValue() const override;
  void GetProperties(const TGetPropProc& proc) override;
};

// An event: shown as the name of the method it is bound to. Edit binds an unbound event to a
// new method named after the component and the event (Button1Click), as double-click does.
class TMethodProperty : public TPropertyEditor {
 public:
  static constexpr const char* EditorName = "TMethodProperty";
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() const override;
  bool AllEqual() const override;
  std::string GetValue() const override;
  // The root class's methods that fit the event, then the handlers still to be written that
  // the form already names on events of the same kind, sorted, each once.
  void GetValues(const TGetStrProc& proc) override;
  // Binds the event to the method of that name ("" unbinds) on every selected component.
  void SetValue(const std::string& value) override;
  void Edit() override;
};
