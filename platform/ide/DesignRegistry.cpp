#include "platform/ide/DesignRegistry.h"

#include <tuple>

namespace {

TDesignRegistry* gCurrent = nullptr;

int Depth(const TClassInfo* cls) {
  int d = 0;
  for (const TClassInfo* c = cls; c; c = c->Parent()) ++d;
  return d;
}

bool IsClassKind(TPropKind k) {
  return k == TPropKind::Object || k == TPropKind::Component;
}

bool TypeMatches(const TPropertyType& type, const TPropInfo& prop) {
  if (type.Class)
    return IsClassKind(prop.Kind) && prop.RefClass && prop.RefClass->InheritsFrom(*type.Class);
  return type.Kind == prop.Kind;
}

const TPropertyEditorClass& DefaultPropertyEditor(TPropKind kind) {
  switch (kind) {
    case TPropKind::Integer:
      return PropertyEditorClass<TIntegerProperty>();
    case TPropKind::Boolean:
    case TPropKind::Enum:
      return PropertyEditorClass<TEnumProperty>();
    case TPropKind::String:
      return PropertyEditorClass<TStringProperty>();
    case TPropKind::Float:
      return PropertyEditorClass<TFloatProperty>();
    case TPropKind::Component:
      return PropertyEditorClass<TComponentProperty>();
    case TPropKind::Object:
      return PropertyEditorClass<TClassProperty>();
    case TPropKind::Event:
      return PropertyEditorClass<TMethodProperty>();
  }
  return PropertyEditorClass<TPropertyEditor>();
}

}  // namespace

std::string TPropertyType::Describe() const {
  if (Class) return Class->Name();
  switch (Kind) {
    case TPropKind::Integer:
      return "Integer";
    case TPropKind::Boolean:
      return "Boolean";
    case TPropKind::String:
      return "string";
    case TPropKind::Float:
      return "Double";
    case TPropKind::Enum:
      return "enumeration";
    case TPropKind::Component:
      return "component";
    case TPropKind::Object:
      return "object";
    case TPropKind::Event:
      return "event";
  }
  return "?";
}

void TDesignRegistry::RegisterComponents(const std::string& page,
                                         const std::vector<const TClassInfo*>& classes) {
  TPaletteEntry* entry = nullptr;
  for (auto& e : FPalette)
    if (SameText(e.Page, page)) entry = &e;
  if (!entry) {
    FPalette.push_back({page, {}});
    entry = &FPalette.back();
  }
  std::string text = page + ":";
  for (const TClassInfo* c : classes) {
    entry->Classes.push_back(c);
    text += " " + c->Name();
  }
  FRecords.push_back({Record::Components, text});
}

void TDesignRegistry::RegisterComponentEditor(const TClassInfo& componentClass,
                                              const TComponentEditorClass& editor) {
  FComponentEditors.push_back({&componentClass, &editor});
  FRecords.push_back({Record::ComponentEditor, componentClass.Name() + " -> " + editor.Name});
}

void TDesignRegistry::RegisterPropertyEditor(const TPropertyType& type,
                                             const TClassInfo* componentClass,
                                             const std::string& propertyName,
                                             const TPropertyEditorClass& editor) {
  FPropertyEditors.push_back({type, componentClass, propertyName, &editor});
  FRecords.push_back({Record::PropertyEditor,
                      type.Describe() + " " + (componentClass ? componentClass->Name() : "*") +
                          "." + (propertyName.empty() ? "*" : propertyName) + " -> " +
                          editor.Name});
}

const TComponentEditorClass& TDesignRegistry::ComponentEditorFor(const TClassInfo& cls) const {
  const CompReg* best = nullptr;
  int bestDepth = -1;
  for (const CompReg& r : FComponentEditors) {
    if (!cls.InheritsFrom(*r.Class)) continue;
    const int d = Depth(r.Class);
    if (d >= bestDepth) {
      best = &r;
      bestDepth = d;
    }
  }
  return best ? *best->Editor : ComponentEditorClass<TDefaultEditor>();
}

std::unique_ptr<TComponentEditor> TDesignRegistry::CreateComponentEditor(
    TComponent* component, IDesigner* designer) const {
  return ComponentEditorFor(component->ClassInfo()).Create(component, designer);
}

const TPropertyEditorClass* TDesignRegistry::FindPropertyEditor(const TClassInfo& cls,
                                                                const TPropInfo& prop) const {
  const PropReg* best = nullptr;
  std::tuple<int, int, int, int, int> bestKey{};
  for (const PropReg& r : FPropertyEditors) {
    if (!TypeMatches(r.Type, prop)) continue;
    if (r.Class && !cls.InheritsFrom(*r.Class)) continue;
    if (!r.Name.empty() && !SameText(r.Name, prop.Name)) continue;
    const bool exactType = !r.Type.Class || r.Type.Class == prop.RefClass;
    const std::tuple<int, int, int, int, int> key{!r.Name.empty(), r.Class != nullptr,
                                                  Depth(r.Class), exactType, Depth(r.Type.Class)};
    if (!best || key >= bestKey) {
      best = &r;
      bestKey = key;
    }
  }
  return best ? best->Editor : nullptr;
}

const TPropertyEditorClass& TDesignRegistry::PropertyEditorFor(const TClassInfo& cls,
                                                               const TPropInfo& prop) const {
  const TPropertyEditorClass* found = FindPropertyEditor(cls, prop);
  return found ? *found : DefaultPropertyEditor(prop.Kind);
}

TDesignRegistry& DesignRegistry() {
  static TDesignRegistry process;
  return gCurrent ? *gCurrent : process;
}

TDesignRegistryScope::TDesignRegistryScope(TDesignRegistry& registry) : FPrevious(gCurrent) {
  gCurrent = &registry;
}

TDesignRegistryScope::~TDesignRegistryScope() {
  gCurrent = FPrevious;
}

void RegisterComponents(const std::string& page, const std::vector<const TClassInfo*>& classes) {
  DesignRegistry().RegisterComponents(page, classes);
}

void RegisterComponentEditor(const TClassInfo& componentClass,
                             const TComponentEditorClass& editor) {
  DesignRegistry().RegisterComponentEditor(componentClass, editor);
}

void RegisterPropertyEditor(const TPropertyType& type, const TClassInfo* componentClass,
                            const std::string& propertyName, const TPropertyEditorClass& editor) {
  DesignRegistry().RegisterPropertyEditor(type, componentClass, propertyName, editor);
}

std::vector<std::unique_ptr<TPropertyEditor>> GetComponentProperties(
    IDesigner* designer, const std::vector<TPersistent*>& instances) {
  std::vector<std::unique_ptr<TPropertyEditor>> editors;
  if (instances.empty()) return editors;
  for (const TPersistent* p : instances)
    if (!p) return editors;
  const TClassInfo& cls = instances.front()->ClassInfo();
  for (const TPropInfo* prop : cls.Properties()) {
    // With several objects selected, only the properties they all have (same name and kind).
    bool common = true;
    for (const TPersistent* p : instances) {
      const TPropInfo* other = p->ClassInfo().FindProperty(prop->Name);
      if (!other || other->Kind != prop->Kind) common = false;
    }
    if (!common) continue;
    auto editor =
        DesignRegistry().PropertyEditorFor(cls, *prop).Create({designer, instances, prop});
    if (instances.size() > 1 && !(editor->GetAttributes() & paMultiSelect)) continue;
    editors.push_back(std::move(editor));
  }
  return editors;
}

std::unique_ptr<TPropertyEditor> FindPropertyEditor(IDesigner* designer,
                                                    const std::vector<TPersistent*>& instances,
                                                    std::string_view path) {
  const size_t dot = path.find('.');
  const std::string_view head = path.substr(0, dot);
  std::unique_ptr<TPropertyEditor> found;
  for (auto& editor : GetComponentProperties(designer, instances))
    if (!found && SameText(editor->GetName(), head)) found = std::move(editor);
  if (!found || dot == std::string_view::npos) return found;
  // A sub-property: only through an editor that unfolds its object.
  if (!(found->GetAttributes() & paSubProperties)) return nullptr;
  std::vector<TPersistent*> objects;
  for (int i = 0; i < found->PropCount(); ++i) {
    TPersistent* o = found->GetObjectValueAt(i);
    if (!o) return nullptr;
    objects.push_back(o);
  }
  return FindPropertyEditor(designer, objects, path.substr(dot + 1));
}
