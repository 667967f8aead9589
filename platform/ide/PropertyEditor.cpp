#include "platform/ide/PropertyEditor.h"

#include <algorithm>
#include <any>

#include "platform/ide/DesignRegistry.h"

namespace {
// The property of that name on `instance`'s own class: each selected object is reached
// through its own class record, never through another class's accessors.
const TPropInfo& PropOn(const TPersistent& instance, const std::string& name) {
  const TPropInfo* p = instance.ClassInfo().FindProperty(name);
  if (!p) throw EPropertyError("Property " + name + " does not exist");
  return *p;
}
}  // namespace

TPropertyEditor::TPropertyEditor(TPropertyEditorContext context) : FContext(std::move(context)) {
  if (!FContext.Prop || FContext.Instances.empty())
    throw Exception("A property editor needs a property and at least one object");
}

bool TPropertyEditor::AllEqual() const {
  return PropCount() == 1;
}

void TPropertyEditor::Edit() {
  if (!(GetAttributes() & paValueList)) return;
  std::vector<std::string> values;
  GetValues([&](const std::string& v) { values.push_back(v); });
  if (values.empty()) return;
  if (GetAttributes() & paSortList)
    std::stable_sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
      return CompareText(a, b) < 0;
    });
  const std::string current = GetValue();
  size_t next = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (SameText(values[i], current)) next = (i + 1) % values.size();
  SetValue(values[next]);
}

TPropertyAttributes TPropertyEditor::GetAttributes() const {
  return paMultiSelect | paRevertable;
}

std::string TPropertyEditor::GetValue() const {
  return std::string();
}

void TPropertyEditor::SetValue(const std::string&) {}

void TPropertyEditor::GetValues(const TGetStrProc&) {}

void TPropertyEditor::GetProperties(const TGetPropProc&) {}

TPersistent* TPropertyEditor::GetComponent(int index) const {
  if (index < 0 || index >= PropCount())
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FContext.Instances[static_cast<size_t>(index)];
}

std::string TPropertyEditor::GetStrValueAt(int index) const {
  const TPersistent& o = *GetComponent(index);
  return GetStrProp(o, GetName());
}

void TPropertyEditor::SetStrValue(const std::string& value) {
  for (TPersistent* o : FContext.Instances) SetStrProp(*o, GetName(), value);
  Modified();
}

int64_t TPropertyEditor::GetOrdValueAt(int index) const {
  return GetOrdProp(*GetComponent(index), GetName());
}

void TPropertyEditor::SetOrdValue(int64_t value) {
  for (TPersistent* o : FContext.Instances) SetOrdProp(*o, GetName(), value);
  Modified();
}

double TPropertyEditor::GetFloatValue() const {
  return GetPropValue(*GetComponent(0), GetName()).AsFloat();
}

void TPropertyEditor::SetFloatValue(double value) {
  for (TPersistent* o : FContext.Instances) SetPropValue(*o, GetName(), TVariant(value));
  Modified();
}

TPersistent* TPropertyEditor::GetObjectValueAt(int index) const {
  const TPersistent& o = *GetComponent(index);
  const TPropInfo& p = PropOn(o, GetName());
  if (p.Kind == TPropKind::Object) return p.GetObject(o);
  if (p.Kind == TPropKind::Component) return p.GetComponent(o);
  throw EPropertyError("Property " + GetName() + " is not an object property");
}

void TPropertyEditor::SetComponentValue(TComponent* value) {
  for (TPersistent* o : FContext.Instances) {
    const TPropInfo& p = PropOn(*o, GetName());
    if (p.Kind != TPropKind::Component)
      throw EPropertyError("Property " + GetName() + " is not a component property");
    p.SetComponent(*o, value);
  }
  Modified();
}

void TPropertyEditor::Modified() {
  if (FContext.Designer) FContext.Designer->Modified();
}

// --- standard editors ---

bool TOrdinalProperty::AllEqual() const {
  for (int i = 1; i < PropCount(); ++i)
    if (GetOrdValueAt(i) != GetOrdValueAt(0)) return false;
  return true;
}

std::string TIntegerProperty::GetValue() const {
  return IntToStr(GetOrdValue());
}

void TIntegerProperty::SetValue(const std::string& value) {
  SetOrdValue(StrToInt(Trim(value)));
}

std::vector<std::string> TEnumProperty::Names() const {
  if (PropInfo().Kind == TPropKind::Boolean) return {"False", "True"};
  return PropInfo().EnumNames;
}

TPropertyAttributes TEnumProperty::GetAttributes() const {
  return paMultiSelect | paValueList | paSortList | paRevertable;
}

std::string TEnumProperty::GetValue() const {
  const int64_t v = GetOrdValue();
  const std::vector<std::string> names = Names();
  if (v >= 0 && v < static_cast<int64_t>(names.size())) return names[static_cast<size_t>(v)];
  return IntToStr(v);
}

void TEnumProperty::SetValue(const std::string& value) {
  const std::vector<std::string> names = Names();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], Trim(value))) return SetOrdValue(static_cast<int64_t>(i));
  throw EPropertyError("Invalid property value");
}

void TEnumProperty::GetValues(const TGetStrProc& proc) {
  for (const std::string& n : Names()) proc(n);
}

bool TStringProperty::AllEqual() const {
  for (int i = 1; i < PropCount(); ++i)
    if (GetStrValueAt(i) != GetStrValueAt(0)) return false;
  return true;
}

bool TFloatProperty::AllEqual() const {
  for (int i = 1; i < PropCount(); ++i)
    if (GetPropValue(*GetComponent(i), GetName()).AsFloat() != GetFloatValue()) return false;
  return true;
}

std::string TFloatProperty::GetValue() const {
  return FloatToStr(GetFloatValue());
}

void TFloatProperty::SetValue(const std::string& value) {
  SetFloatValue(StrToFloat(Trim(value)));
}

bool TComponentProperty::AllEqual() const {
  for (int i = 1; i < PropCount(); ++i)
    if (GetObjectValueAt(i) != GetObjectValueAt(0)) return false;
  return true;
}

TPropertyAttributes TComponentProperty::GetAttributes() const {
  return paMultiSelect | paValueList | paSortList | paRevertable;
}

std::string TComponentProperty::GetValue() const {
  const auto* c = dynamic_cast<const TComponent*>(GetObjectValue());
  return c ? c->Name() : std::string();
}

void TComponentProperty::SetValue(const std::string& value) {
  const std::string name = Trim(value);
  if (name.empty()) return SetComponentValue(nullptr);
  TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
  TComponent* c = nullptr;
  if (root) c = SameText(root->Name(), name) ? root : root->FindComponent(name);
  if (!c || !PropInfo().RefClass || !c->InheritsFrom(*PropInfo().RefClass))
    throw EPropertyError("Invalid property value");
  SetComponentValue(c);
}

void TComponentProperty::GetValues(const TGetStrProc& proc) {
  TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
  if (!root || !PropInfo().RefClass) return;
  for (int i = 0; i < root->ComponentCount(); ++i) {
    TComponent* c = root->Components(i);
    if (c->InheritsFrom(*PropInfo().RefClass) && !c->Name().empty()) proc(c->Name());
  }
}

TPropertyAttributes TClassProperty::GetAttributes() const {
  return paMultiSelect | paSubProperties | paReadOnly;
}

bool TClassProperty::AllEqual() const {
  auto shown = [this](int i) {
    const TPersistent* o = GetObjectValueAt(i);
    return o ? &o->ClassInfo() : nullptr;
  };
  for (int i = 1; i < PropCount(); ++i)
    if (shown(i) != shown(0)) return false;
  return true;
}

std::string TClassProperty::GetValue() const {
  const TPersistent* o = GetObjectValue();
  return "(" + (o ? o->ClassName() : PropInfo().RefClass ? PropInfo().RefClass->Name() : "") + ")";
}

void TClassProperty::GetProperties(const TGetPropProc& proc) {
  std::vector<TPersistent*> objects;
  for (int i = 0; i < PropCount(); ++i) {
    TPersistent* o = GetObjectValueAt(i);
    if (!o) return;
    objects.push_back(o);
  }
  for (auto& editor : GetComponentProperties(Designer(), objects)) proc(std::move(editor));
}

TPropertyAttributes TMethodProperty::GetAttributes() const {
  return paMultiSelect | paValueList | paSortList | paRevertable;
}

bool TMethodProperty::AllEqual() const {
  for (int i = 1; i < PropCount(); ++i) {
    const auto* a = dynamic_cast<const TComponent*>(GetComponent(0));
    const auto* b = dynamic_cast<const TComponent*>(GetComponent(i));
    if (!a || !b || a->EventMethodName(GetName()) != b->EventMethodName(GetName())) return false;
  }
  return true;
}

std::string TMethodProperty::GetValue() const {
  const auto* c = dynamic_cast<const TComponent*>(GetComponent(0));
  return c ? c->EventMethodName(GetName()) : std::string();
}

void TMethodProperty::GetValues(const TGetStrProc& proc) {
  const TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
  const std::type_info* type = PropInfo().EventType;
  if (!root || !type) return;
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    for (const std::string& n : names)
      if (SameText(n, name)) return;
    names.push_back(name);
  };
  for (const TMethodInfo* m : root->ClassInfo().Methods())
    if (m->Type && *m->Type == *type) add(m->Name);
  auto named = [&](const TComponent& c) {
    for (const TPropInfo* p : c.ClassInfo().Properties())
      if (p->Kind == TPropKind::Event && p->EventType && *p->EventType == *type)
        if (const std::string& name = c.EventMethodName(p->Name);
            !name.empty() && !root->ClassInfo().FindMethod(name))
          add(name);
  };
  named(*root);
  for (int i = 0; i < root->ComponentCount(); ++i) named(*root->Components(i));
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  for (const std::string& n : names) proc(n);
}

void TMethodProperty::SetValue(const std::string& value) {
  const std::string name = Trim(value);
  // Said as the form file's reader says it: the name becomes a method of the form's class.
  if (!name.empty() && !IsValidIdent(name))
    throw EPropertyError("'" + name + "' is not a valid method name");
  TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
  const TMethodInfo* method = root && !name.empty() ? root->ClassInfo().FindMethod(name) : nullptr;
  // A method of another kind would be written and then refused when the form is read.
  for (int i = 0; method && i < PropCount(); ++i)
    if (const std::type_info* t = PropOn(*GetComponent(i), GetName()).EventType;
        !method->Type || !t || *method->Type != *t)
      throw EPropertyError("The method " + method->Name + " of " + root->ClassName() +
                           " does not fit the event " + GetName());
  for (int i = 0; i < PropCount(); ++i) {
    auto* c = dynamic_cast<TComponent*>(GetComponent(i));
    if (!c) continue;
    const TPropInfo& p = PropOn(*c, GetName());
    // A method the root class has is bound now; any other name is kept for the form file,
    // as a handler the developer has still to write.
    if (method)
      p.SetEvent(*c, method->Bind(*root));
    else
      p.SetEvent(*c, std::any());
    c->SetEventMethodName(GetName(), name);
  }
  Modified();
}

void TMethodProperty::Edit() {
  if (!GetValue().empty()) return;
  const auto* c = dynamic_cast<const TComponent*>(GetComponent(0));
  if (!c) return;
  std::string event = GetName();
  if (event.size() > 2 && SameText(event.substr(0, 2), "On")) event = event.substr(2);
  SetValue(c->Name() + event);
}
