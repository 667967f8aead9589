// Reading a form file into a component tree: checked in full against the components that
// exist before any of them changes, then applied; what the read created is deleted again on
// failure.
#include <algorithm>
#include <limits>
#include <set>

#include "platform/rtl/detail/FormFile.h"

namespace detail::formfile {
namespace {

// Watches the components a read touches, so that a component deleted meanwhile (by a setter,
// or by the rollback deleting its owner) is never touched again.
class TReadTracker : public TComponent {
 public:
  TReadTracker() : TComponent(nullptr) {}
  ~TReadTracker() override {
    // Quietly: the components read need not hear of a helper they never knew.
    for (TComponent* c : FLoaded) RemoveFreeNotification(c);
  }
  void Watch(TComponent* c, bool created) {
    FreeNotification(c);
    FLoaded.push_back(c);
    if (created) FCreated.push_back(c);
  }
  const std::vector<TComponent*>& Read() const { return FLoaded; }
  const std::vector<TComponent*>& Created() const { return FCreated; }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    std::erase(FLoaded, component);
    std::erase(FCreated, component);
  }

 private:
  std::vector<TComponent*> FLoaded;   // in reading order, root first
  std::vector<TComponent*> FCreated;  // created by this read under a component it did not create
};

class Reader {
 public:
  Reader(TComponent& root, const TClassRegistry& classes) : FRoot(root), FClasses(classes) {}

  void Read(const json& j) {
    TReadTracker tracker;
    FTracker = &tracker;
    try {
      // Pass 1: check the file against the root and the components it already has, and
      // create (and fill) the components it does not have yet.
      CheckEntryShape(j, "", true);
      FRootName = j.contains("name") ? j["name"].get<std::string>() : FRoot.Name();
      const std::string& cls = j["class"].get_ref<const std::string&>();
      if (!RootIsA(cls)) Fail("class", "the file holds a " + cls + ", not a " + FRoot.ClassName());
      Visit(&FRoot, false);
      Body(j, FRoot, false, "", 0);
      for (const Ref& r : FRefs) Resolve(r);
      // Pass 2: everything is known to fit; fill the components that already existed.
      FRefs.erase(
          std::remove_if(FRefs.begin(), FRefs.end(), [](const Ref& r) { return !r.Target; }),
          FRefs.end());
      if (j.contains("name")) {
        const std::string& name = j["name"].get_ref<const std::string&>();
        Guard("name", [&] { FRoot.SetName(name); });
      }
      for (const Pending& p : FPending)
        if (Tracked(tracker.Read(), p.Target))
          Properties(*p.Props, p.Target->ClassInfo(), p.Target, true, p.Where, 0);
      for (const Ref& r : FRefs) {
        TComponent* c = Resolve(r);
        Guard(r.Where, [&] { r.Prop->SetComponent(*r.Target, c); });
      }
    } catch (...) {
      // Copies: each delete (and each Loaded below) may take others out of the lists.
      const std::vector<TComponent*> created = tracker.Created();
      for (auto it = created.rbegin(); it != created.rend(); ++it)
        if (Tracked(tracker.Created(), *it)) delete *it;
      for (TComponent* c : tracker.Read()) c->SetLoading(false);
      throw;
    }
    const std::vector<TComponent*> loaded = tracker.Read();
    for (TComponent* c : loaded)
      if (Tracked(tracker.Read(), c)) c->Loaded();
  }

 private:
  struct Ref {
    TObject* Target;  // nullptr: only checked (pass 1 on a component that already existed)
    const TPropInfo* Prop;
    std::string Name;
    std::string Where;
  };
  struct Pending {
    const json* Props;
    TComponent* Target;
    std::string Where;
  };

  // The root's class or one of its ancestors: a form class written in code that adds only
  // handlers reads the file of the form class it derives from, the one the designer edits.
  bool RootIsA(const std::string& cls) const {
    for (const TClassInfo* c = &FRoot.ClassInfo(); c; c = c->Parent())
      if (SameText(c->Name(), cls)) return true;
    return false;
  }

  static bool Tracked(const std::vector<TComponent*>& list, const TComponent* c) {
    return std::find(list.begin(), list.end(), c) != list.end();
  }

  void Visit(TComponent* c, bool created) {
    c->SetLoading(true);
    FTracker->Watch(c, created);
  }

  // An entry is an object with a string "class", a string "name" (an identifier, except
  // that the root's may be empty), an object "properties" and an array "components".
  void CheckEntryShape(const json& e, const std::string& where, bool isRoot) {
    if (!e.is_object()) Expected(where.empty() ? "form file" : where, "an object", e);
    for (const auto& [key, v] : e.items())
      if (key != "class" && key != "name" && key != "properties" && key != "components")
        Fail(Join(where, key), "unknown key");
    if (!e.contains("class")) Fail(Join(where, "class"), "missing");
    if (!e["class"].is_string()) Expected(Join(where, "class"), "a string", e["class"]);
    if (!isRoot && !e.contains("name")) Fail(Join(where, "name"), "missing");
    if (e.contains("name")) {
      const json& n = e["name"];
      if (!n.is_string()) Expected(Join(where, "name"), "a string", n);
      const std::string& s = n.get_ref<const std::string&>();
      if (!(isRoot && s.empty()) && !IsValidIdent(s))
        Fail(Join(where, "name"), "'" + s + "' is not a valid component name");
    }
    if (e.contains("properties") && !e["properties"].is_object())
      Expected(Join(where, "properties"), "an object", e["properties"]);
    if (e.contains("components") && !e["components"].is_array())
      Expected(Join(where, "components"), "an array", e["components"]);
  }

  // The properties and owned components of entry e, read into c. `apply` is false for a
  // component that existed before the read: its properties are only checked now and
  // queued for pass 2.
  void Body(const json& e, TComponent& c, bool apply, const std::string& where, int depth) {
    if (depth > kMaxDepth) Fail(where, "components nested too deeply");
    if (e.contains("properties")) {
      const std::string at = Join(where, "properties");
      Properties(e["properties"], c.ClassInfo(), &c, apply, at, depth);
      if (!apply) FPending.push_back({&e["properties"], &c, at});
    }
    if (!e.contains("components")) return;
    const json& list = e["components"];
    std::set<std::string> names;
    for (size_t i = 0; i < list.size(); ++i) {
      const json& child = list[i];
      const std::string at = At(Join(where, "components"), i);
      CheckEntryShape(child, at, false);
      const std::string& cls = child["class"].get_ref<const std::string&>();
      const std::string& name = child["name"].get_ref<const std::string&>();
      if (!names.insert(UpperCase(name)).second)
        Fail(Join(at, "name"), "a component named " + name + " comes twice");
      if (TComponent* existing = c.FindComponent(name)) {
        if (!SameText(existing->ClassName(), cls))
          Fail(Join(at, "class"), name + " is a " + existing->ClassName() + ", not a " + cls);
        Visit(existing, false);
        Body(child, *existing, apply, at, depth + 1);
        continue;
      }
      const TClassInfo* info = FClasses.Find(cls);
      if (!info) Fail(Join(at, "class"), "unknown class " + cls);
      if (!info->CanCreate())
        Fail(Join(at, "class"), "class " + cls + " cannot be created by name");
      TComponent* made = nullptr;
      Guard(at, [&] { made = info->Create(&c); });
      // Only the topmost new component needs deleting on failure: it takes its own with it.
      Visit(made, !apply);
      Guard(Join(at, "name"), [&] { made->SetName(name); });
      Body(child, *made, true, at, depth + 1);
    }
  }

  // Reads the properties object `props` of an object of class cls. obj is the instance when
  // there is one (always when apply); without one only the class is checked.
  void Properties(const json& props, const TClassInfo& cls, TObject* obj, bool apply,
                  const std::string& where, int depth) {
    if (depth > kMaxDepth) Fail(where, "objects nested too deeply");
    if (!props.is_object()) Expected(where, "an object", props);
    for (const auto& [key, v] : props.items()) {
      const std::string at = Join(where, key);
      const TPropInfo* p = cls.FindProperty(key);
      if (!p) Fail(at, "unknown property of " + cls.Name());
      if (SameText(p->Name, "Name") && cls.InheritsFrom(TComponent::StaticClassInfo()))
        Fail(at, "a component's name is its entry's \"name\"");
      Value(*p, v, cls, obj, apply, at, depth);
    }
  }

  void Value(const TPropInfo& p, const json& v, const TClassInfo& cls, TObject* obj, bool apply,
             const std::string& at, int depth) {
    auto set = [&](const TVariant& value) {
      if (apply) Guard(at, [&] { p.SetValue(*obj, value); });
    };
    switch (p.Kind) {
      case TPropKind::Integer:
        if (!v.is_number_integer()) Expected(at, "an integer", v);
        if (v.is_number_unsigned() &&
            v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
          Fail(at, "integer out of range");
        return set(TVariant(v.get<int64_t>()));
      case TPropKind::Boolean:
        if (!v.is_boolean()) Expected(at, "a boolean", v);
        return set(TVariant(v.get<bool>()));
      case TPropKind::String:
        if (!v.is_string()) Expected(at, "a string", v);
        return set(TVariant(v.get<std::string>()));
      case TPropKind::Float:
        if (!v.is_number()) Expected(at, "a number", v);
        return set(TVariant(v.get<double>()));
      case TPropKind::Enum: {
        if (!v.is_string()) Expected(at, "a name", v);
        const std::string& s = v.get_ref<const std::string&>();
        for (size_t i = 0; i < p.EnumNames.size(); ++i)
          if (SameText(p.EnumNames[i], s)) return set(TVariant(static_cast<int64_t>(i)));
        std::string names;
        for (const std::string& n : p.EnumNames) names += (names.empty() ? "" : ", ") + n;
        Fail(at, "unknown value '" + s + "' (expected one of " + names + ")");
      }
      case TPropKind::Component:
        if (!v.is_string() || v.get_ref<const std::string&>().empty())
          Expected(at, "a component name", v);
        FRefs.push_back({apply ? obj : nullptr, &p, v.get<std::string>(), at});
        return;
      case TPropKind::Event:
        return Event(p, v, cls, obj, apply, at);
      case TPropKind::Object:
        return Object(p, v, obj, apply, at, depth);
    }
  }

  void Event(const TPropInfo& p, const json& v, const TClassInfo& cls, TObject* obj, bool apply,
             const std::string& at) {
    if (!v.is_string()) Expected(at, "a method name", v);
    if (!cls.InheritsFrom(TComponent::StaticClassInfo()))
      Fail(at, "events can only be bound on components");
    const std::string& name = v.get_ref<const std::string&>();
    const TMethodInfo* m = FRoot.ClassInfo().FindMethod(name);
    // In the design-time host a handler may be named before it is written: the name is kept
    // unbound, so the form the host saved opens there again.
    const bool keepUnbound = !m && FRoot.HasState(csDesigning);
    if (!m && !keepUnbound) Fail(at, "unknown method " + name + " of " + FRoot.ClassName());
    if (keepUnbound && !IsValidIdent(name)) Fail(at, "'" + name + "' is not a valid method name");
    if (m && (!m->Type || !p.EventType || *m->Type != *p.EventType))
      Fail(at, "method " + m->Name + " does not fit the event " + p.Name);
    if (!apply) return;
    auto* c = static_cast<TComponent*>(obj);  // cls inherits from TComponent
    Guard(at, [&] {
      if (m) p.SetEvent(*obj, m->Bind(FRoot));
      c->SetEventMethodName(p.Name, keepUnbound ? name : m->Name);
    });
  }

  void Object(const TPropInfo& p, const json& v, TObject* obj, bool apply, const std::string& at,
              int depth) {
    TPersistent* sub = obj ? p.GetObject(*obj) : nullptr;
    if (obj && !sub) Fail(at, "has no object to read into");
    if (!sub && !p.RefClass) return;  // nothing known to check against
    const TClassInfo& cls = sub ? sub->ClassInfo() : *p.RefClass;
    if (IsCollection(cls)) {
      if (!v.is_array()) Expected(at, "an array", v);
      auto* coll = static_cast<TCollection*>(sub);
      if (!apply) {
        for (size_t i = 0; i < v.size(); ++i) {
          if (coll)
            Properties(v[i], coll->ItemClass(), nullptr, false, At(at, i), depth + 1);
          else if (!v[i].is_object())
            Expected(At(at, i), "an object", v[i]);
        }
        return;
      }
      coll->BeginUpdate();
      struct EndUpdate {
        TCollection* c;
        ~EndUpdate() { c->EndUpdate(); }
      } end{coll};
      Guard(at, [&] { coll->Clear(); });
      for (size_t i = 0; i < v.size(); ++i) {
        TCollectionItem* item = nullptr;
        Guard(At(at, i), [&] { item = coll->Add(); });
        Properties(v[i], item->ClassInfo(), item, true, At(at, i), depth + 1);
      }
      return;
    }
    if (IsStrings(cls)) {
      if (!v.is_array()) Expected(at, "an array of strings", v);
      for (size_t i = 0; i < v.size(); ++i)
        if (!v[i].is_string()) Expected(At(at, i), "a string", v[i]);
      if (!apply) return;
      auto* list = static_cast<TStrings*>(sub);
      Guard(at, [&] {
        list->Clear();
        for (const json& s : v) list->Add(s.get<std::string>());
      });
      return;
    }
    Properties(v, cls, sub, apply, at, depth + 1);
  }

  // The component a reference names, checked against the property's class.
  TComponent* Resolve(const Ref& r) const {
    TComponent* c = nullptr;
    std::string_view rest = r.Name;
    bool first = true;
    while (true) {
      const size_t dot = rest.find('.');
      const std::string_view part = rest.substr(0, dot);
      TComponent* next = first ? FRoot.FindComponent(part) : c->FindComponent(part);
      if (!next && first && dot == std::string_view::npos && SameText(part, FRootName))
        next = &FRoot;
      if (!next) Fail(r.Where, "unresolved reference " + r.Name);
      c = next;
      first = false;
      if (dot == std::string_view::npos) break;
      rest = rest.substr(dot + 1);
    }
    if (r.Prop->RefClass && !c->InheritsFrom(*r.Prop->RefClass))
      Fail(r.Where, r.Name + " is a " + c->ClassName() + ", not a " + r.Prop->RefClass->Name());
    return c;
  }

  TComponent& FRoot;
  const TClassRegistry& FClasses;
  std::string FRootName;  // the name the root has once the file is read
  TReadTracker* FTracker = nullptr;
  std::vector<Ref> FRefs;
  std::vector<Pending> FPending;
};

}  // namespace

void ReadTree(const json& j, TComponent& root, const TClassRegistry& classes) {
  Reader(root, classes).Read(j);
}

}  // namespace detail::formfile
