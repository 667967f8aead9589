// The design-time registry: palette pages, component editors and property editors, with the
// look-up rules of a form designer IDE.
//
// - A component editor registered for a class serves that class and every class derived from
//   it; the nearest registered ancestor wins, and of two registrations for the same class the
//   later one.
// - A property editor registration names a property type, an optional class and an optional
//   property name. It matches a property of that type (for object and component types: of
//   that class or a derived one) on an object of that class or a derived one, with that name
//   (ignoring ASCII case). Of the matches, the most specific wins, judged in this order: a
//   named registration over an unnamed one, one for a class over one for any class, the more
//   derived class, an exact type over an ancestor type, the more derived type; the later
//   registration wins a tie.
// - Palette pages, and the classes on each, keep their registration order.
//
// Register routines call the free functions below, which act on the current registry: one
// process-wide registry unless a TDesignRegistryScope installs another (tests do).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ide/ComponentEditor.h"

struct TPropertyEditorClass {
  std::string Name;
  std::function<std::unique_ptr<TPropertyEditor>(TPropertyEditorContext)> Create;
};

struct TComponentEditorClass {
  std::string Name;
  std::function<std::unique_ptr<TComponentEditor>(TComponent*, IDesigner*)> Create;
};

// The one record of editor class E (which declares `static constexpr const char* EditorName`).
template <class E>
const TPropertyEditorClass& PropertyEditorClass() {
  static const TPropertyEditorClass c{
      E::EditorName, [](TPropertyEditorContext ctx) {
        return std::unique_ptr<TPropertyEditor>(new E(std::move(ctx)));
      }};
  return c;
}
template <class E>
const TComponentEditorClass& ComponentEditorClass() {
  static const TComponentEditorClass c{
      E::EditorName, [](TComponent* component, IDesigner* designer) {
        return std::unique_ptr<TComponentEditor>(new E(component, designer));
      }};
  return c;
}

// A property type: a kind, and for object and component kinds the class.
struct TPropertyType {
  TPropKind Kind = TPropKind::String;
  const TClassInfo* Class = nullptr;

  static TPropertyType String() { return {TPropKind::String, nullptr}; }
  static TPropertyType Integer() { return {TPropKind::Integer, nullptr}; }
  static TPropertyType Boolean() { return {TPropKind::Boolean, nullptr}; }
  // An owned sub-object of class T (a collection, a binding...).
  template <class T>
  static TPropertyType Object() {
    return {TPropKind::Object, &T::StaticClassInfo()};
  }
  template <class T>
  static TPropertyType Component() {
    return {TPropKind::Component, &T::StaticClassInfo()};
  }
  std::string Describe() const;  // "string", "TzamPolicy", ...
};

struct TPaletteEntry {
  std::string Page;
  std::vector<const TClassInfo*> Classes;
};

class TDesignRegistry {
 public:
  // Every registration in call order, for hosts that list what a package registered.
  struct Record {
    enum Kind { ComponentEditor, PropertyEditor, Components } What;
    std::string Text;  // e.g. "TzamFormPolicy -> TzamFormPolicyEditor"
  };

  void RegisterComponents(const std::string& page, const std::vector<const TClassInfo*>& classes);
  void RegisterComponentEditor(const TClassInfo& componentClass,
                               const TComponentEditorClass& editor);
  // `componentClass` nullptr: any class; `propertyName` empty: any name.
  void RegisterPropertyEditor(const TPropertyType& type, const TClassInfo* componentClass,
                              const std::string& propertyName, const TPropertyEditorClass& editor);

  // The editor class for a component of class `cls`: the registered one or TDefaultEditor.
  const TComponentEditorClass& ComponentEditorFor(const TClassInfo& cls) const;
  // A new editor for `component`.
  std::unique_ptr<TComponentEditor> CreateComponentEditor(TComponent* component,
                                                          IDesigner* designer) const;
  // The registered editor class for property `prop` on objects of class `cls`, or nullptr.
  const TPropertyEditorClass* FindPropertyEditor(const TClassInfo& cls,
                                                 const TPropInfo& prop) const;
  // The registered class, or the default one for the property's kind.
  const TPropertyEditorClass& PropertyEditorFor(const TClassInfo& cls, const TPropInfo& prop) const;

  const std::vector<TPaletteEntry>& Palette() const { return FPalette; }
  const std::vector<Record>& Records() const { return FRecords; }

 private:
  struct PropReg {
    TPropertyType Type;
    const TClassInfo* Class;
    std::string Name;
    const TPropertyEditorClass* Editor;
  };
  struct CompReg {
    const TClassInfo* Class;
    const TComponentEditorClass* Editor;
  };
  std::vector<TPaletteEntry> FPalette;
  std::vector<CompReg> FComponentEditors;
  std::vector<PropReg> FPropertyEditors;
  std::vector<Record> FRecords;
};

// The current registry.
TDesignRegistry& DesignRegistry();

// Installs `registry` as the current one for the scope's lifetime.
class TDesignRegistryScope {
 public:
  explicit TDesignRegistryScope(TDesignRegistry& registry);
  ~TDesignRegistryScope();
  TDesignRegistryScope(const TDesignRegistryScope&) = delete;
  TDesignRegistryScope& operator=(const TDesignRegistryScope&) = delete;

 private:
  TDesignRegistry* FPrevious;
};

// The registration calls of a package's Register routine, on the current registry.
void RegisterComponents(const std::string& page, const std::vector<const TClassInfo*>& classes);
void RegisterComponentEditor(const TClassInfo& componentClass, const TComponentEditorClass& editor);
void RegisterPropertyEditor(const TPropertyType& type, const TClassInfo* componentClass,
                            const std::string& propertyName, const TPropertyEditorClass& editor);

// Property editors for every streamed property of the selected objects (all must be of the
// first one's class or derived from it; the first one's properties are listed), in the class's
// property order, with the editors of the current registry. Properties whose editor lacks
// paMultiSelect are left out when several objects are selected.
std::vector<std::unique_ptr<TPropertyEditor>> GetComponentProperties(
    IDesigner* designer, const std::vector<TPersistent*>& instances);
// The editor of the property at `path` ("UserBindary.UserNameField": sub-properties by dots),
// or nullptr when there is none.
std::unique_ptr<TPropertyEditor> FindPropertyEditor(IDesigner* designer,
                                                    const std::vector<TPersistent*>& instances,
                                                    std::string_view path);
