// The designer's commands: Add/Delete Policy, the policy type, Add/Delete Component, OK and
// Cancel with the save behind OK.
#include "core/FormPolicy.h"
#include "package/foundation/IconResources.h"
#include "package/policy/PolicyStore.h"
#include "package/policy/PolicyTreeItems.h"
#include "package/policy/uIWFormPolicyDesigner.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/Application.h"

namespace {

// Every top-level item of tree, in collection order.
template <class F>
void ForEachTopLevel(const TIWTreeView& tree, F f) {
  const TIWTreeViewItems& items = tree.Items();
  for (int i = 0; i < items.Count(); ++i)
    if (!items.Items(i)->Parent()) f(items.Items(i));
}

}  // namespace

void TIWFormPolicyDesigner::btAddPolicyClick(TObject*) {
  const std::string name = edAddPolicy->Text();
  if (name.empty()) return;
  // Only the ASCII letters fold; nothing is trimmed.
  const std::string folded = LowerCase(name);
  TIWTreeViewItem* match = nullptr;
  ForEachTopLevel(*tvPolicies, [&](TIWTreeViewItem* policy) {
    if (LowerCase(PlainCaption(*policy)) == folded) match = policy;
  });
  if (match) {
    lbWarning->SetCaption(kPolicyExistsWarning);
    tvPolicies->SetSelectedName(match->Name());
    return;
  }
  TIWTreeViewItem* policy = AddDesignerItem(*tvPolicies, nullptr, name, {}, true, -1);
  // As a click on it: the type selector shows that it has no type yet.
  HighlightPolicyItem(policy);
  tvPolicies->SetSelected(policy);
  tvPolicies->SetSelectedName(policy->Name());
  lbWarning->SetCaption("");
}

void TIWFormPolicyDesigner::rgPolicyTypeClick(TObject*) {
  TIWTreeViewItem* policy = HighlightedPolicy();
  if (!policy || policy->Parent()) return;  // a type belongs to a policy item only
  const int type = rgPolicyType->ItemIndex();
  policy->SetTag(type);
  SetBranchIcon(*policy, PolicyTypeIconUrl(type));
}

void TIWFormPolicyDesigner::btAddCompClick(TObject*) {
  TIWTreeViewItem* policy = HighlightedPolicy();
  TIWTreeViewItem* component = HighlightedComponent();
  if (!policy || !component) return;
  // The operands the render step enables the button for: a policy and a component.
  if (policy->Parent() || !component->Parent()) return;
  AddDesignerItem(*tvPolicies, policy, PlainCaption(*component), kComponentIcon.Url, false, -1);
  // The policy keeps the highlight and the selection, so that several components can be
  // added in a row; opening it shows what was added.
  policy->SetExpanded(true);
}

void TIWFormPolicyDesigner::btDelCompClick(TObject*) {
  TIWTreeViewItem* item = HighlightedPolicy();
  if (!item || !item->Parent()) return;  // only component items go this way
  item->Free();
  FPoliciesId = 0;
}

void TIWFormPolicyDesigner::btDelPolicyClick(TObject*) {
  TIWTreeViewItem* policy = HighlightedPolicy();
  if (!policy || policy->Parent()) return;
  const std::string name = PlainCaption(*policy);
  if (FZamPolicy) DeleteStoredPolicy(name);
  policy->Free();  // with its component items
  FPoliciesId = 0;
}

void TIWFormPolicyDesigner::DeleteStoredPolicy(const std::string& policyName) {
  TzamFormPolicy* owner = FZamPolicy->FormPolicy();
  if (!owner) throw Exception("You must specify a FormPolicy.");
  TzamPermissionBindary& permissions = RequirePermissionBindary(*owner);
  // This step does not open the permissions table for itself: the look-up may, and it is
  // closed again when it was closed before.
  TDataSetActiveScope scope(*permissions.DataSource()->DataSet());
  if (permissions.LocateKey(TVariant(policyName)) && FZAMFormPolicy)
    FZAMFormPolicy->DeletePolicy(FFormName, policyName);
  scope.Restore();
}

TIWTreeViewItem* TIWFormPolicyDesigner::FirstUntypedPolicy() const {
  TIWTreeViewItem* untyped = nullptr;
  ForEachTopLevel(*tvPolicies, [&](TIWTreeViewItem* policy) {
    if (!untyped && policy->Tag() < 0) untyped = policy;
  });
  return untyped;
}

bool TIWFormPolicyDesigner::SavePolicies() {
  if (!FZamPolicy) return true;
  // Refused before anything changes: the collection, the table and its state stay as found.
  if (TIWTreeViewItem* untyped = FirstUntypedPolicy()) {
    lbWarning->SetCaption("Choose a type for policy " + PlainCaption(*untyped) + ".");
    HighlightPolicyItem(untyped);
    return false;
  }
  TzamFormPolicy* owner = FZamPolicy->FormPolicy();
  if (!owner) throw Exception("You must specify a FormPolicy.");
  TzamPermissionBindary& permissions = RequirePermissionBindary(*owner);
  TDataSet& ds = *permissions.DataSource()->DataSet();
  TDataSetActiveScope scope(ds);
  if (!scope.WasActive()) ds.Open();

  FZamPolicy->Clear();
  const TIWTreeViewItems& items = tvPolicies->Items();
  ForEachTopLevel(*tvPolicies, [&](TIWTreeViewItem* policy) {
    TzamPolicyItem* saved = FZamPolicy->Add();
    saved->SetName(PlainCaption(*policy));
    saved->SetPolicyType(static_cast<TzamPolicyType>(policy->Tag() & 0xFF));
    // The components in the order they were added, joined by "," without spaces.
    std::string text;
    for (int i = policy->Index(); i < items.Count(); ++i) {
      const TIWTreeViewItem* item = items.Items(i);
      if (item->Parent() != policy) continue;
      const std::string& component = PlainCaption(*item);
      saved->Components()->Add(component);
      if (!text.empty()) text += ",";
      text += component;
    }
    permissions.RegisterPolicy(saved->Name(), text, ParentFormName, saved->PolicyType());
  });
  scope.Restore();
  return true;
}

void TIWFormPolicyDesigner::btOKClick(TObject*) {
  if (!SavePolicies()) return;
  TIWApplication* app = GetWebApplication();
  TIWAppForm* active = app ? app->ActiveForm() : nullptr;
  (active ? active : this)->Release();
}

void TIWFormPolicyDesigner::btCancelClick(TObject*) {
  TIWApplication* app = GetWebApplication();
  TIWAppForm* active = app ? app->ActiveForm() : nullptr;
  (active ? active : this)->Release();
}
