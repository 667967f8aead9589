#include "platform/rtl/Classes.h"

#include <algorithm>

const TClassInfo& TObject::StaticClassInfo() {
  static const TClassInfo info = TClassBuilder<TObject>("TObject", nullptr).NoFactory().Build();
  return info;
}

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TPersistent>("TPersistent", &TObject::StaticClassInfo()).NoFactory().Build();
  return info;
}

void TPersistent::Assign(const TPersistent& source) { AssignError(source); }

void TPersistent::AssignError(const TPersistent& source) const {
  throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

std::string TPersistent::GetNamePath() const { return ClassName(); }

const TClassInfo& TComponent::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TComponent>("TComponent", &TPersistent::StaticClassInfo())
          .String("Name", &TComponent::Name, &TComponent::SetName)
          .StoredWhen([](const TComponent&) { return false; })  // written as the object's key
          .Integer("Tag", &TComponent::Tag, &TComponent::SetTag, 0)
          .Build();
  return info;
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  FState |= csDestroying;
  // Observers first: each clears its pointer to us and drops us from its own list.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& theirs = other->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FComponents[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  const auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

void TComponent::SetName(const std::string& name) {
  if (name == FName) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  if (FOwner) FOwner->ValidateRename(this, FName, name);
  FName = name;
}

void TComponent::ValidateRename(TComponent* component, const std::string& current,
                                const std::string& next) {
  if (next.empty() || SameText(current, next)) return;
  TComponent* other = FindComponent(next);
  if (other && other != component)
    throw EComponentError("A component named " + next + " already exists");
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->FOwner == this) return;
  if (!component->FName.empty() && FindComponent(component->FName))
    throw EComponentError("A component named " + component->FName + " already exists");
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  Insert(component);
  if (HasState(csDesigning)) component->SetDesigning(true);
  NotifyAll(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->FOwner != this) return;
  NotifyAll(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  FComponents.push_back(component);
  component->FOwner = this;
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  if (it != FComponents.end()) FComponents.erase(it);
  component->FOwner = nullptr;
}

void TComponent::NotifyAll(TComponent* component, TOperation operation) {
  Notification(component, operation);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // Pass an owner's news on to everything it owns. A copy, because a handler may delete a
  // sibling (which then leaves FComponents) while we walk.
  if (FComponents.empty()) return;
  const std::vector<TComponent*> snapshot = FComponents;
  for (TComponent* c : snapshot) {
    if (c == component) continue;
    if (std::find(FComponents.begin(), FComponents.end(), c) == FComponents.end()) continue;
    c->Notification(component, operation);
  }
}

void TComponent::DestroyComponents() {
  // One at a time from the end: a child's destructor may delete a sibling, so never hold an
  // iterator across a delete.
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    Remove(c);
    NotifyAll(c, opRemove);
    delete c;
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) != FFreeNotifies.end())
    return;
  FFreeNotifies.push_back(component);
  component->FreeNotification(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component);
  if (it == FFreeNotifies.end()) return;
  FFreeNotifies.erase(it);
  component->RemoveFreeNotification(this);
}

void TComponent::SetDesigning(bool designing) {
  if (designing)
    FState |= csDesigning;
  else
    FState &= ~unsigned(csDesigning);
  for (TComponent* c : FComponents) c->SetDesigning(designing);
}

const std::string& TComponent::EventMethodName(std::string_view prop) const {
  static const std::string none;
  for (const auto& [p, m] : FEventMethods)
    if (SameText(p, prop)) return m;
  return none;
}

void TComponent::SetEventMethodName(std::string_view prop, const std::string& method) {
  for (auto it = FEventMethods.begin(); it != FEventMethods.end(); ++it) {
    if (SameText(it->first, prop)) {
      if (method.empty())
        FEventMethods.erase(it);
      else
        it->second = method;
      return;
    }
  }
  if (!method.empty()) FEventMethods.emplace_back(std::string(prop), method);
}

void TComponent::Loaded() { FState &= ~unsigned(csLoading); }

void TComponent::SetLoading(bool loading) {
  if (loading)
    FState |= csLoading;
  else
    FState &= ~unsigned(csLoading);
}
