// The component model: TObject, TPersistent and TComponent.
//
// Ownership: a component owns the components created with it as owner and deletes them when
// it is deleted (or when DestroyComponents is called). Every other pointer between components
// is a plain observer: a component that keeps one calls FreeNotification on the other and
// clears its pointer in Notification(other, opRemove). Components of one owner hear of each
// other's insertion and removal without asking.
//
// Thread safety: none. A component tree belongs to one thread at a time (a web session's
// request, or the design-time host).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/TypeInfo.h"

class TObject {
 public:
  virtual ~TObject() = default;
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  const std::string& ClassName() const { return ClassInfo().Name(); }
  bool InheritsFrom(const TClassInfo& info) const { return ClassInfo().InheritsFrom(info); }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Copies source's state into this object. The base raises EConvertError
  // "Cannot assign a TX to a TY"; classes that can copy override it.
  virtual void Assign(const TPersistent& source);
  // The object this one belongs to, for name paths and streaming; nullptr at the top.
  virtual TPersistent* GetOwner() const { return nullptr; }
  virtual std::string GetNamePath() const;

 protected:
  [[noreturn]] void AssignError(const TPersistent& source) const;
};

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned {
  csLoading = 1u << 0,      // being read from a form file; Loaded() follows
  csDestroying = 1u << 1,   // its destructor is running
  csDesigning = 1u << 2,    // lives in the design-time host
  csReading = 1u << 3,
};

class TComponent : public TPersistent {
 public:
  // REQUIRES: owner, when given, outlives nothing of this object: it deletes this component.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TComponent* Owner() const { return FOwner; }
  TPersistent* GetOwner() const override { return FOwner; }
  std::string GetNamePath() const override { return FName; }

  const std::string& Name() const { return FName; }
  // Raises EComponentError for a name that is not an identifier ("'X' is not a valid
  // component name") or that another component of the same owner has ("A component named X
  // already exists"). The empty name is always allowed.
  virtual void SetName(const std::string& name);

  int Tag() const { return FTag; }
  void SetTag(int tag) { FTag = tag; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // Raises EListError outside 0..ComponentCount()-1.
  TComponent* Components(int index) const;
  int ComponentIndex() const;  // position in the owner's list, -1 without owner
  // The owned component of that name, ignoring ASCII case; nullptr when there is none.
  TComponent* FindComponent(std::string_view name) const;

  // Moves ownership: `component` leaves its owner (if any) and joins this one.
  void InsertComponent(TComponent* component);
  // Gives up ownership without deleting; the caller then owns `component`.
  void RemoveComponent(TComponent* component);
  // Deletes every owned component, last first, so each one's removal is heard by the rest.
  void DestroyComponents();

  // Asks that `component` hear (Notification opRemove) when this one is deleted, and the
  // reverse. Repeated calls are harmless.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  unsigned ComponentState() const { return FState; }
  bool HasState(TComponentStateFlag flag) const { return (FState & flag) != 0; }
  void SetDesigning(bool designing);  // applies to the owned components too

  // Streaming: the method each event property was bound to by name (empty: none).
  const std::string& EventMethodName(std::string_view prop) const;
  void SetEventMethodName(std::string_view prop, const std::string& method);

  // Called after a form file has been read into this component and all its references are
  // resolved. The base clears csLoading.
  virtual void Loaded();
  void SetLoading(bool loading);

 protected:
  // A component was inserted into or removed from this one's owner (or this one), or a
  // component that asked for free notification is being deleted. Overrides must call the
  // base, which passes owner notifications on to the owned components.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void NotifyAll(TComponent* component, TOperation operation);
  void ValidateRename(TComponent* component, const std::string& current, const std::string& next);

  TComponent* FOwner = nullptr;
  std::string FName;
  int FTag = 0;
  unsigned FState = 0;
  std::vector<TComponent*> FComponents;      // owned
  std::vector<TComponent*> FFreeNotifies;    // observed, both ways
  std::vector<std::pair<std::string, std::string>> FEventMethods;
};

// Checked downcast: raises EInvalidCast "Invalid class typecast" when obj is not a T.
template <class T, class U>
T* CheckedCast(U* obj) {
  if (!obj) return nullptr;
  T* r = dynamic_cast<T*>(obj);
  if (!r) throw EInvalidCast("Invalid class typecast");
  return r;
}
