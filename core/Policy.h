// TzamPolicy and TzamPolicyItem: the policies of one form, as a form policy holds them.
//
// A policy names a permission (its Name), says what happens to its components when the
// signed-in user lacks or holds that permission (PolicyType) and lists those components by
// name. Stored, each policy is one row of the permissions table (see TzamPermissionBindary).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Collection.h"
#include "platform/rtl/Strings.h"

class TzamFormPolicy;

// Policy types, stored in 8 bits. Other values (255 for a policy that never got a type) are
// kept as they are and ignored when policies are applied.
using TzamPolicyType = std::uint8_t;
inline constexpr TzamPolicyType ptEnableDisable = 0;
inline constexpr TzamPolicyType ptShowHide = 1;
inline constexpr TzamPolicyType ptCustomAction = 2;
inline constexpr TzamPolicyType ptReadOnly = 3;

// Splits a stored component text on "," exactly: "" gives no names, "a,,b" three.
std::vector<std::string> SplitComponentNames(const std::string& text);
// The reverse: names joined by "," without spaces.
std::string JoinComponentNames(const TStrings& names);

class TzamPolicyItem : public TCollectionItem {
 public:
  explicit TzamPolicyItem(TCollection* collection);
  ~TzamPolicyItem() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  TzamPolicyType PolicyType() const { return FPolicyType; }
  void SetPolicyType(TzamPolicyType type) { FPolicyType = type; }
  // Component names in policy order; owned by the item, never null.
  TStringList* Components() const { return FComponents.get(); }
  void SetComponents(const TStrings& names) { FComponents->Assign(names); }

  std::string GetDisplayName() const override { return FName.empty() ? ClassName() : FName; }
  void Assign(const TPersistent& source) override;

 private:
  std::string FName;
  TzamPolicyType FPolicyType = ptEnableDisable;
  std::unique_ptr<TStringList> FComponents;
};

class TzamPolicy : public TTypedCollection<TzamPolicyItem> {
 public:
  explicit TzamPolicy(TzamFormPolicy* formPolicy);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The form policy that owns this collection (nullptr for a free-standing copy).
  TzamFormPolicy* FormPolicy() const { return FFormPolicy; }
  // Raises EListError "List index out of bounds (N)".
  TzamPolicyItem* GetItem(int index) const { return Items(index); }
  // The first item named name (exact comparison), or nullptr.
  TzamPolicyItem* Find(const std::string& name) const;

 private:
  TzamFormPolicy* FFormPolicy;
};
