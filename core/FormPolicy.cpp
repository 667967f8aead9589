#include "core/FormPolicy.h"

const TClassInfo& TzamFormPolicy::StaticClassInfo() {
  using F = TzamFormPolicy;
  static const TClassInfo info =
      TClassBuilder<F>("TzamFormPolicy", &TComponent::StaticClassInfo())
          .Component<TzamSecurityManager>("SecurityManager", &F::SecurityManager,
                                          &F::SetSecurityManager)
          .Object<TzamPolicy>("Policies", &F::Policies)
          .String("Version", &F::Version, &F::SetVersion, kZamVersion)
          .Event("OnCustomAction", &F::OnCustomAction, &F::SetOnCustomAction)
          .Build();
  return info;
}

TzamFormPolicy::TzamFormPolicy(TComponent* owner)
    : TComponent(owner), FPolicies(std::make_unique<TzamPolicy>(this)) {}

TzamFormPolicy::~TzamFormPolicy() = default;

void TzamFormPolicy::SetSecurityManager(TzamSecurityManager* manager) {
  if (manager == FSecurityManager) return;
  if (FSecurityManager) FSecurityManager->RemoveFreeNotification(this);
  FSecurityManager = manager;
  if (manager) manager->FreeNotification(this);
}

void TzamFormPolicy::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FSecurityManager) FSecurityManager = nullptr;
}

TzamSecurityManager& TzamFormPolicy::RequireManager() const {
  if (!FSecurityManager) throw Exception("You must specify a SecurityManager.");
  return *FSecurityManager;
}

void TzamFormPolicy::LoadPolicies(const std::string& formName) {
  const std::vector<TzamStoredPolicy> stored =
      RequireManager().PermissionBindary()->ReadPolicies(formName);
  FPolicies->BeginUpdate();
  try {
    FPolicies->Clear();
    for (const TzamStoredPolicy& p : stored) {
      TzamPolicyItem* item = FPolicies->Add();
      item->SetName(p.Name);
      item->SetPolicyType(p.PolicyType);
      for (const std::string& c : SplitComponentNames(p.Components)) item->Components()->Add(c);
    }
  } catch (...) {
    FPolicies->EndUpdate();
    throw;
  }
  FPolicies->EndUpdate();
}

bool TzamFormPolicy::DeletePolicy(const std::string& formName, const std::string& policyName) {
  const bool removed = RequireManager().PermissionBindary()->DeletePolicy(formName, policyName);
  if (Owner() && Owner()->Name() == formName)
    for (int i = FPolicies->Count() - 1; i >= 0; --i)
      if (FPolicies->Items(i)->Name() == policyName) FPolicies->Delete(i);
  return removed;
}

void TzamFormPolicy::ApplyPolicies() {
  if (!Owner()) throw Exception("The form policy " + Name() + " has no form to apply to.");
  ApplyPolicies(*Owner());
}

void TzamFormPolicy::ApplyPolicies(TComponent& form) {
  TzamPolicyActionEvent custom;
  if (FOnCustomAction)
    custom = [this](TObject*, TComponent* c, const std::string& name, bool granted) {
      FOnCustomAction(this, c, name, granted);
    };
  RequireManager().ApplyFormPolicies(form, custom);
}
