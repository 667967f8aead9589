#include "platform/rtl/TypeInfo.h"

#include "platform/rtl/Classes.h"

bool TPropInfo::Stored(const TObject& instance) const {
  if (StoredRule) return StoredRule(instance);
  switch (Kind) {
    case TPropKind::Component:
      return GetComponent(instance) != nullptr;
    case TPropKind::Object:
      return true;
    case TPropKind::Event: {
      const auto* c = dynamic_cast<const TComponent*>(&instance);
      return c && !c->EventMethodName(Name).empty();
    }
    case TPropKind::String: {
      // Never an empty string, default or not: reading then leaves the initial value, so an
      // emptied caption comes back as the constructor set it.
      const std::string s = GetValue(instance).AsString();
      return !s.empty() && (Default.IsEmpty() || s != Default.AsString());
    }
    default:
      if (Default.IsEmpty()) return true;
      return !(GetValue(instance) == Default);
  }
}

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent, Factory factory,
                       std::vector<TPropInfo> props, std::vector<TMethodInfo> methods)
    : FName(std::move(name)),
      FParent(parent),
      FFactory(std::move(factory)),
      FProps(std::move(props)),
      FMethods(std::move(methods)) {}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->FParent)
    if (c == &other) return true;
  return false;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->FParent)
    for (const TPropInfo& p : c->FProps)
      if (SameText(p.Name, name)) return &p;
  return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::Properties() const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = this; c; c = c->FParent) chain.push_back(c);
  std::vector<const TPropInfo*> r;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& p : (*it)->FProps) {
      // A class may redeclare an ancestor's property (another default): keep the newest.
      bool replaced = false;
      for (auto& q : r)
        if (SameText(q->Name, p.Name)) {
          q = &p;
          replaced = true;
        }
      if (!replaced) r.push_back(&p);
    }
  return r;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->FParent)
    for (const TMethodInfo& m : c->FMethods)
      if (SameText(m.Name, name)) return &m;
  return nullptr;
}

std::vector<const TMethodInfo*> TClassInfo::Methods() const {
  std::vector<const TMethodInfo*> r;
  for (const TClassInfo* c = this; c; c = c->FParent)
    for (const TMethodInfo& m : c->FMethods) r.push_back(&m);
  return r;
}

TComponent* TClassInfo::Create(TComponent* owner) const {
  if (!FFactory) throw EInvalidCast("Class " + FName + " cannot be created by name");
  return FFactory(owner);
}

void TClassRegistry::Register(const TClassInfo& info) {
  FClasses[UpperCase(info.Name())] = &info;
}

const TClassInfo* TClassRegistry::Find(std::string_view name) const {
  auto it = FClasses.find(UpperCase(name));
  return it == FClasses.end() ? nullptr : it->second;
}

namespace detail {

void ThrowWrongClass(const std::string& prop, const std::string& expected) {
  throw EInvalidCast("Property " + prop + " takes a " + expected);
}

}  // namespace detail

namespace {

const TPropInfo& Require(const TObject& instance, std::string_view name) {
  const TPropInfo* p = instance.ClassInfo().FindProperty(name);
  if (!p) throw EPropertyError("Property " + std::string(name) + " does not exist");
  return *p;
}

bool IsOrdinal(TPropKind k) {
  return k == TPropKind::Integer || k == TPropKind::Boolean || k == TPropKind::Enum;
}

bool IsScalar(TPropKind k) {
  return IsOrdinal(k) || k == TPropKind::String || k == TPropKind::Float;
}

}  // namespace

bool IsPublishedProp(const TObject& instance, std::string_view name) {
  return instance.ClassInfo().FindProperty(name) != nullptr;
}

int64_t GetOrdProp(const TObject& instance, std::string_view name) {
  const TPropInfo& p = Require(instance, name);
  if (!IsOrdinal(p.Kind))
    throw EPropertyError("Property " + p.Name + " is not an ordinal property");
  const TVariant v = p.GetValue(instance);
  return p.Kind == TPropKind::Boolean ? (v.AsBoolean() ? 1 : 0) : v.AsInteger();
}

void SetOrdProp(TObject& instance, std::string_view name, int64_t value) {
  const TPropInfo& p = Require(instance, name);
  if (!IsOrdinal(p.Kind))
    throw EPropertyError("Property " + p.Name + " is not an ordinal property");
  // An enum outside its names may not even be representable in its C++ type.
  if (p.Kind == TPropKind::Enum && !p.EnumNames.empty() &&
      (value < 0 || value >= static_cast<int64_t>(p.EnumNames.size())))
    throw EPropertyError("Property " + p.Name + " has no value " + IntToStr(value));
  if (p.Kind == TPropKind::Boolean)
    p.SetValue(instance, TVariant(value != 0));
  else
    p.SetValue(instance, TVariant(value));
}

std::string GetStrProp(const TObject& instance, std::string_view name) {
  const TPropInfo& p = Require(instance, name);
  if (p.Kind != TPropKind::String)
    throw EPropertyError("Property " + p.Name + " is not a string property");
  return p.GetValue(instance).AsString();
}

void SetStrProp(TObject& instance, std::string_view name, const std::string& value) {
  const TPropInfo& p = Require(instance, name);
  if (p.Kind != TPropKind::String)
    throw EPropertyError("Property " + p.Name + " is not a string property");
  p.SetValue(instance, TVariant(value));
}

TVariant GetPropValue(const TObject& instance, std::string_view name) {
  const TPropInfo& p = Require(instance, name);
  if (!IsScalar(p.Kind)) throw EPropertyError("Property " + p.Name + " has no simple value");
  return p.GetValue(instance);
}

void SetPropValue(TObject& instance, std::string_view name, const TVariant& value) {
  const TPropInfo& p = Require(instance, name);
  if (!IsScalar(p.Kind)) throw EPropertyError("Property " + p.Name + " has no simple value");
  p.SetValue(instance, value);
}
