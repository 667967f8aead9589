// TzamFormPolicy: the policies of the form that owns it, kept in the security manager's
// permissions table.
//
// Policies is one collection object for the component's whole life: LoadPolicies refills
// that same object, so callers may hold on to it. The stored side is the permissions table
// of SecurityManager's PermissionBindary (core/PermissionBindary.h); the form's name is
// its key there.
#pragma once

#include <memory>
#include <string>

#include "core/Policy.h"
#include "core/SecurityManager.h"
#include "core/Version.h"
#include "platform/rtl/Classes.h"

class TzamFormPolicy : public TComponent {
 public:
  explicit TzamFormPolicy(TComponent* owner);
  ~TzamFormPolicy() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // May be nil; cleared when the manager is destroyed.
  TzamSecurityManager* SecurityManager() const { return FSecurityManager; }
  TzamSecurityManager* GetSecurityManager() const { return FSecurityManager; }
  void SetSecurityManager(TzamSecurityManager* manager);

  // Owned, never null, the same object for the component's life.
  TzamPolicy* Policies() const { return FPolicies.get(); }
  TzamPolicy* GetPolicies() const { return FPolicies.get(); }
  // Copies the items of policies into the owned collection.
  void SetPolicies(const TzamPolicy& policies) { FPolicies->Assign(policies); }

  const std::string& Version() const { return FVersion; }
  void SetVersion(const std::string& v) { FVersion = v; }

  // Custom-action policies met while applying (ApplyPolicies) are handed to this event.
  const TzamPolicyActionEvent& OnCustomAction() const { return FOnCustomAction; }
  void SetOnCustomAction(TzamPolicyActionEvent h) { FOnCustomAction = std::move(h); }

  // Clears Policies and fills it with every policy stored for formName, in table order:
  // Name, PolicyType and Components (the stored text split on "," exactly). Raises
  // Exception "You must specify a SecurityManager." without a manager, and the binding's
  // errors without a permissions table.
  void LoadPolicies(const std::string& formName);
  // Removes the stored policy policyName of formName (and, when formName is the owner's
  // name, the items of that name from Policies). False when nothing was stored.
  bool DeletePolicy(const std::string& formName, const std::string& policyName);

  // Applies the policies stored for form (the owner when omitted) to its components for the
  // manager's signed-in user, custom actions through OnCustomAction
  // (TzamSecurityManager::ApplyFormPolicies).
  void ApplyPolicies();
  void ApplyPolicies(TComponent& form);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TzamSecurityManager& RequireManager() const;

  TzamSecurityManager* FSecurityManager = nullptr;
  std::unique_ptr<TzamPolicy> FPolicies;
  std::string FVersion = kZamVersion;
  TzamPolicyActionEvent FOnCustomAction;
};
