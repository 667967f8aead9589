// Run-time class records: each class of the library that streams or is created by name has
// one TClassInfo, built once by its StaticClassInfo() with a TClassBuilder. The records answer
// "does this class have a streamed property named X", drive form-file streaming and the
// design-time property inspector, and create components by class name.
//
// Pattern for a class:
//   class TButton : public TControl {
//    public:
//     static const TClassInfo& StaticClassInfo();
//     const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
//   };
//   const TClassInfo& TButton::StaticClassInfo() {
//     static const TClassInfo info = TClassBuilder<TButton>("TButton",
//     &TControl::StaticClassInfo())
//         .String("Caption", &TButton::Caption, &TButton::SetCaption)
//         .Boolean("Enabled", &TButton::Enabled, &TButton::SetEnabled, true)
//         .Build();
//     return info;
//   }
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/rtl/CompilerWarnings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

class TObject;
class TPersistent;
class TComponent;
class TClassInfo;

// The class a Component or Object property refers to, looked up on first use: a class may
// refer to itself or to a class derived from it (a control's Parent), whose record is not
// built yet while its own is being built. Reads like a `const TClassInfo*`.
class TClassRef {
 public:
  using Resolver = const TClassInfo& (*)();
  TClassRef() = default;
  TClassRef(const TClassInfo* info) : FInfo(info) {}  // NOLINT: a pointer reads as one
  explicit TClassRef(Resolver resolve) : FResolve(resolve) {}
  // Copies never resolve: they happen while the record is being built.
  TClassRef(const TClassRef& other)
      : FInfo(other.FInfo.load(std::memory_order_acquire)), FResolve(other.FResolve) {}
  TClassRef& operator=(const TClassRef& other) {
    FInfo.store(other.FInfo.load(std::memory_order_acquire), std::memory_order_release);
    FResolve = other.FResolve;
    return *this;
  }

  const TClassInfo* Get() const {
    const TClassInfo* info = FInfo.load(std::memory_order_acquire);
    if (!info && FResolve) {
      info = &FResolve();  // the same answer on every thread: racing stores agree
      FInfo.store(info, std::memory_order_release);
    }
    return info;
  }
  operator const TClassInfo*() const { return Get(); }  // NOLINT: reads as a pointer
  const TClassInfo* operator->() const { return Get(); }

 private:
  mutable std::atomic<const TClassInfo*> FInfo{nullptr};
  Resolver FResolve = nullptr;
};

enum class TPropKind {
  Integer,  // any integral ordinal
  Boolean,
  String,
  Float,
  Enum,       // an ordinal with names (EnumNames)
  Component,  // a reference to another component, streamed by name
  Object,     // an owned sub-object (TPersistent: collection, string list, binding) streamed inline
  Event,      // a std::function, streamed as the name of a method of the root component
};

struct TPropInfo {
  std::string Name;
  TPropKind Kind = TPropKind::Integer;
  std::vector<std::string> EnumNames;         // Enum: the name of each ordinal
  TClassRef RefClass;                         // Component / Object: the class referred to
  TVariant Default;                           // Empty when the property has no default
  const std::type_info* EventType = nullptr;  // Event: typeid of the std::function

  // Scalars (Integer, Boolean, String, Float, Enum as its ordinal).
  std::function<TVariant(const TObject&)> GetValue;
  std::function<void(TObject&, const TVariant&)> SetValue;
  // Component references.
  std::function<TComponent*(const TObject&)> GetComponent;
  std::function<void(TObject&, TComponent*)> SetComponent;
  // Owned sub-objects.
  std::function<TPersistent*(const TObject&)> GetObject;
  // Events: `handler` holds a std::function of exactly EventType's type.
  std::function<void(TObject&, const std::any& handler)> SetEvent;
  std::function<bool(const TObject&)> EventAssigned;
  // Custom stored-when rule; when empty, the default rule applies: a scalar is stored when it
  // differs from its default (a string when not empty, when it has no default), a component
  // reference when assigned, a sub-object always, an event when bound to a method. A string
  // is never stored empty.
  std::function<bool(const TObject&)> StoredRule;

  bool Stored(const TObject& instance) const;
};

// A method of a root class that form files may bind an event to, by name.
struct TMethodInfo {
  std::string Name;
  const std::type_info* Type = nullptr;  // typeid of the std::function it binds to
  std::function<std::any(TObject& instance)> Bind;
};

class TClassInfo {
 public:
  using Factory = std::function<TComponent*(TComponent* owner)>;

  TClassInfo(std::string name, const TClassInfo* parent, Factory factory,
             std::vector<TPropInfo> props, std::vector<TMethodInfo> methods);

  const std::string& Name() const { return FName; }
  const TClassInfo* Parent() const { return FParent; }
  bool InheritsFrom(const TClassInfo& other) const;  // true for itself too

  // Case-insensitive; searches the ancestors too. nullptr when there is none.
  const TPropInfo* FindProperty(std::string_view name) const;
  // Every streamed property, ancestors' first, in declaration order.
  std::vector<const TPropInfo*> Properties() const;
  const TMethodInfo* FindMethod(std::string_view name) const;
  // Every method form files may name, the class's own first, then its ancestors'.
  std::vector<const TMethodInfo*> Methods() const;

  bool CanCreate() const { return static_cast<bool>(FFactory); }
  // Raises EInvalidCast for a class that cannot be created by name (abstract or no
  // component). The owner, when given, owns the result.
  TComponent* Create(TComponent* owner) const;

 private:
  std::string FName;
  const TClassInfo* FParent;
  Factory FFactory;
  std::vector<TPropInfo> FProps;
  std::vector<TMethodInfo> FMethods;
};

// Classes known by name, for reading form files. Not process-wide: whoever reads a form file
// says which classes it may create.
class TClassRegistry {
 public:
  void Register(const TClassInfo& info);                // repeated registration is harmless
  const TClassInfo* Find(std::string_view name) const;  // case-insensitive
 private:
  std::map<std::string, const TClassInfo*> FClasses;  // key: upper-case name
};

// Property access by name, as the class library's type-information helpers offer it.
// All raise EPropertyError "Property X does not exist" for an unknown name and
// EPropertyError "Property X is not an ordinal property" (and so on) for the wrong kind.
bool IsPublishedProp(const TObject& instance, std::string_view name);
int64_t GetOrdProp(const TObject& instance, std::string_view name);
// Integer, Boolean (non-zero is True) or Enum; an Enum ordinal without a name raises
// EPropertyError "Property X has no value N".
void SetOrdProp(TObject& instance, std::string_view name, int64_t value);
std::string GetStrProp(const TObject& instance, std::string_view name);
void SetStrProp(TObject& instance, std::string_view name, const std::string& value);
TVariant GetPropValue(const TObject& instance, std::string_view name);
void SetPropValue(TObject& instance, std::string_view name, const TVariant& value);

namespace detail {

template <class S>
struct SetterArg;
template <class K, class T>
struct SetterArg<void (K::*)(T)> {
  using type = std::remove_cvref_t<T>;
};

template <class M>
struct MethodSig;
template <class K, class R, class... A>
struct MethodSig<R (K::*)(A...)> {
  using function = std::function<R(A...)>;
  template <class C>
  static function BindTo(C* self, R (K::*m)(A...)) {
    return [self, m](A... a) -> R { return (self->*m)(std::forward<A>(a)...); };
  }
};

template <class T>
TVariant ToVariant(const T& v) {
  if constexpr (std::is_same_v<T, bool>)
    return TVariant(v);
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    return TVariant(static_cast<int64_t>(v));
  else if constexpr (std::is_floating_point_v<T>)
    return TVariant(static_cast<double>(v));
  else
    return TVariant(std::string(v));
}

template <class T>
T FromVariant(const TVariant& v) {
  if constexpr (std::is_same_v<T, bool>)
    return v.AsBoolean();
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    return static_cast<T>(v.AsInteger());
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(v.AsFloat());
  else
    return v.AsString();
}

[[noreturn]] void ThrowWrongClass(const std::string& prop, const std::string& expected);

}  // namespace detail

template <class C>
class TClassBuilder {
 public:
  TClassBuilder(std::string name, const TClassInfo* parent)
      : FName(std::move(name)), FParent(parent) {
    if constexpr (std::is_constructible_v<C, TComponent*> && !std::is_abstract_v<C>)
      FFactory = [](TComponent* owner) -> TComponent* { return new C(owner); };
  }

  // GCC 12 false positive: the default TVariant, copied and destroyed, "may be used
  // uninitialized" once std::variant is inlined into these.
  ZAM_GCC_IGNORE_BEGIN("-Wmaybe-uninitialized")
  template <class G, class S>
  TClassBuilder& Integer(std::string name, G get, S set, int64_t def = 0) {
    return Scalar(std::move(name), TPropKind::Integer, get, set, TVariant(def));
  }
  template <class G, class S>
  TClassBuilder& Boolean(std::string name, G get, S set, bool def = false) {
    return Scalar(std::move(name), TPropKind::Boolean, get, set, TVariant(def));
  }
  // A string has no default unless given: it is then stored when not empty.
  template <class G, class S>
  TClassBuilder& String(std::string name, G get, S set) {
    return Scalar(std::move(name), TPropKind::String, get, set, TVariant());
  }
  template <class G, class S>
  TClassBuilder& String(std::string name, G get, S set, std::string def) {
    return Scalar(std::move(name), TPropKind::String, get, set, TVariant(std::move(def)));
  }
  template <class G, class S>
  TClassBuilder& Float(std::string name, G get, S set, double def = 0) {
    return Scalar(std::move(name), TPropKind::Float, get, set, TVariant(def));
  }
  template <class G, class S>
  TClassBuilder& Enum(std::string name, G get, S set, std::vector<std::string> names,
                      int64_t def = 0) {
    Scalar(std::move(name), TPropKind::Enum, get, set, TVariant(def));
    FProps.back().EnumNames = std::move(names);
    return *this;
  }
  ZAM_GCC_IGNORE_END
  // A reference to a component of class T (or derived), kept by the setter; the class is
  // responsible for its free notification.
  template <class T, class G, class S>
  TClassBuilder& Component(std::string name, G get, S set) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Component;
    p.RefClass = TClassRef(&T::StaticClassInfo);
    p.GetComponent = [get](const TObject& o) -> TComponent* {
      return std::invoke(get, static_cast<const C&>(o));
    };
    const std::string pname = p.Name;
    p.SetComponent = [set, pname](TObject& o, TComponent* c) {
      T* t = nullptr;
      if (c) {
        t = dynamic_cast<T*>(c);
        if (!t) detail::ThrowWrongClass(pname, T::StaticClassInfo().Name());
      }
      std::invoke(set, static_cast<C&>(o), t);
    };
    FProps.push_back(std::move(p));
    return *this;
  }
  // An owned sub-object of class T that the instance creates and frees itself.
  template <class T, class G>
  TClassBuilder& Object(std::string name, G get) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Object;
    p.RefClass = TClassRef(&T::StaticClassInfo);
    p.GetObject = [get](const TObject& o) -> TPersistent* {
      return std::invoke(get, const_cast<C&>(static_cast<const C&>(o)));
    };
    FProps.push_back(std::move(p));
    return *this;
  }
  // An event property: G returns the std::function (or a reference to it), S takes one.
  template <class G, class S>
  TClassBuilder& Event(std::string name, G get, S set) {
    using F = typename detail::SetterArg<S>::type;
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Event;
    p.EventType = &typeid(F);
    p.EventAssigned = [get](const TObject& o) {
      return static_cast<bool>(std::invoke(get, static_cast<const C&>(o)));
    };
    const std::string pname = p.Name;
    p.SetEvent = [set, pname](TObject& o, const std::any& handler) {
      if (!handler.has_value()) {
        std::invoke(set, static_cast<C&>(o), F());
        return;
      }
      const F* f = std::any_cast<F>(&handler);
      if (!f) throw EPropertyError("Method for " + pname + " has an incompatible signature");
      std::invoke(set, static_cast<C&>(o), *f);
    };
    FProps.push_back(std::move(p));
    return *this;
  }
  // A method that form files may name as an event handler.
  template <class M>
  TClassBuilder& Method(std::string name, M method) {
    using Sig = detail::MethodSig<M>;
    TMethodInfo m;
    m.Name = std::move(name);
    m.Type = &typeid(typename Sig::function);
    m.Bind = [method](TObject& o) -> std::any {
      return typename Sig::function(Sig::BindTo(&static_cast<C&>(o), method));
    };
    FMethods.push_back(std::move(m));
    return *this;
  }
  // Replaces the stored-when rule of the property added last.
  TClassBuilder& StoredWhen(std::function<bool(const C&)> rule) {
    FProps.back().StoredRule = [rule](const TObject& o) { return rule(static_cast<const C&>(o)); };
    return *this;
  }
  // Classes that must not be created by name (abstract bases, forms created in code).
  TClassBuilder& NoFactory() {
    FFactory = nullptr;
    return *this;
  }

  TClassInfo Build() {
    return TClassInfo(std::move(FName), FParent, std::move(FFactory), std::move(FProps),
                      std::move(FMethods));
  }

 private:
  template <class G, class S>
  TClassBuilder& Scalar(std::string name, TPropKind kind, G get, S set, TVariant def) {
    using T = typename detail::SetterArg<S>::type;
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = kind;
    p.Default = std::move(def);
    p.GetValue = [get](const TObject& o) {
      return detail::ToVariant(std::invoke(get, static_cast<const C&>(o)));
    };
    p.SetValue = [set](TObject& o, const TVariant& v) {
      std::invoke(set, static_cast<C&>(o), detail::FromVariant<T>(v));
    };
    FProps.push_back(std::move(p));
    return *this;
  }

  std::string FName;
  const TClassInfo* FParent;
  TClassInfo::Factory FFactory;
  std::vector<TPropInfo> FProps;
  std::vector<TMethodInfo> FMethods;
};
