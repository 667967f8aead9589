// Applying a form's stored policies to its components for the signed-in user.
#include <map>
#include <optional>

#include "core/SecurityManager.h"

namespace {

struct Effect {
  const char* Property;
  bool Invert;  // read-only is the opposite of "allowed"
};

// None for a type that sets no property (a custom action).
std::optional<Effect> EffectOf(TzamPolicyType type) {
  switch (type) {
    case ptEnableDisable:
      return Effect{"Enabled", false};
    case ptShowHide:
      return Effect{"Visible", false};
    case ptReadOnly:
      return Effect{"ReadOnly", true};
    default:
      return std::nullopt;
  }
}

bool HasBooleanProperty(const TComponent& c, const char* name) {
  if (!IsPublishedProp(c, name)) return false;
  return c.ClassInfo().FindProperty(name)->Kind == TPropKind::Boolean;
}

}  // namespace

void TzamSecurityManager::ApplyFormPolicies(TComponent& form,
                                            const TzamPolicyActionEvent& onCustom) {
  const std::vector<TzamStoredPolicy> policies = FPermissionBindary->ReadPolicies(form.Name());
  // (component, type) -> allowed by every policy of that type naming the component.
  std::map<std::pair<TComponent*, TzamPolicyType>, bool> allowed;
  std::vector<std::pair<TComponent*, TzamPolicyType>> order;
  for (const TzamStoredPolicy& p : policies) {
    const bool granted = HasPermission(p.Name);
    for (const std::string& name : SplitComponentNames(p.Components)) {
      TComponent* c = form.FindComponent(name);
      if (!c) continue;
      if (p.PolicyType == ptCustomAction) {
        if (onCustom) onCustom(this, c, p.Name, granted);
        continue;
      }
      const std::optional<Effect> e = EffectOf(p.PolicyType);
      if (!e || !HasBooleanProperty(*c, e->Property)) continue;
      auto [it, added] = allowed.try_emplace({c, p.PolicyType}, granted);
      if (added)
        order.push_back(it->first);
      else
        it->second = it->second && granted;
    }
  }
  for (const auto& key : order) {
    const Effect e = *EffectOf(key.second);  // only types with an effect were kept above
    const bool ok = allowed.at(key);
    SetOrdProp(*key.first, e.Property, (e.Invert ? !ok : ok) ? 1 : 0);
  }
}
