#include "package/policy/uIWFormPolicyDlg.h"

#include <exception>

#include "core/FormPolicy.h"
#include "package/foundation/IconRegistration.h"
#include "package/foundation/IconResources.h"
#include "package/foundation/RequiredPermission.h"
#include "package/policy/LivePolicyForm.h"
#include "package/policy/PolicyStore.h"
#include "package/policy/PolicyTreeItems.h"
#include "package/policy/uIWFormPolicyDesigner.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypeInfo.h"
#include "platform/web/Application.h"

// --- TControlItem ------------------------------------------------------------------------------

namespace detail {

// Clears its item's reference when the component goes. One per item, so the item stays
// watched whichever collection it moves to.
class TControlWatch : public TComponent {
 public:
  explicit TControlWatch(TControlItem& item) : TComponent(nullptr), FItem(item) {}

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FItem.FComponent) FItem.FComponent = nullptr;
  }

 private:
  TControlItem& FItem;
};

}  // namespace detail

const TClassInfo& TControlItem::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TControlItem>("TControlItem", &TCollectionItem::StaticClassInfo())
          .Component<TComponent>("Component", &TControlItem::Component, &TControlItem::SetComponent)
          .Build();
  return info;
}

TControlItem::TControlItem(TCollection* collection) : TCollectionItem(collection) {}

// The watch goes with the item and takes its free notification along.
TControlItem::~TControlItem() = default;

void TControlItem::SetComponent(TComponent* component) {
  if (component == FComponent) return;
  if (!FWatch) FWatch = std::make_unique<detail::TControlWatch>(*this);
  if (FComponent) FComponent->RemoveFreeNotification(FWatch.get());
  FComponent = component;
  if (FComponent) FComponent->FreeNotification(FWatch.get());
}

void TControlItem::Assign(const TPersistent& source) {
  const auto* item = dynamic_cast<const TControlItem*>(&source);
  if (!item) throw EInvalidCast("Invalid class typecast");
  SetComponent(item->Component());
}

std::string TControlItem::GetDisplayName() const {
  return FComponent ? FComponent->Name() : "Item " + IntToStr(Index());
}

// --- TControlCollection ------------------------------------------------------------------------

const TClassInfo& TControlCollection::StaticClassInfo() {
  // Built over TCollection: the list is no component and cannot be created by name.
  static const TClassInfo info =
      TClassBuilder<TCollection>("TControlCollection", &TCollection::StaticClassInfo()).Build();
  return info;
}

TControlCollection::TControlCollection(TComponent* AOwner)
    : TTypedCollection<TControlItem>(AOwner), FOwner(AOwner) {}

TControlCollection::~TControlCollection() = default;

bool TControlCollection::IsIgnored(const TComponent* component) const {
  if (!component) return false;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Component() == component) return true;
  return false;
}

// --- TzamIWFormPolicyDlg ---------------------------------------------------------------------

const TClassInfo& TzamIWFormPolicyDlg::StaticClassInfo() {
  using C = TzamIWFormPolicyDlg;
  static const TClassInfo info =
      TClassBuilder<C>("TzamIWFormPolicyDlg", &TComponent::StaticClassInfo())
          .Component<TzamFormPolicy>("FormPolicy", &C::FormPolicy, &C::SetFormPolicy)
          .String("FormName", &C::FormName, &C::SetFormName)
          .String("RequiredPermission", &C::RequiredPermission, &C::SetRequiredPermission)
          .Boolean("ShowFindBoxes", &C::ShowFindBoxes, &C::SetShowFindBoxes)
          .Boolean("LiveUpdates", &C::LiveUpdates, &C::SetLiveUpdates)
          .Object<TControlCollection>("IgnoreList", [](C& c) { return c.IgnoreList(); })
          .Event("OnFilterComponent", &C::OnFilterComponent, &C::SetOnFilterComponent)
          .Build();
  return info;
}

TzamIWFormPolicyDlg::TzamIWFormPolicyDlg(TComponent* AOwner)
    : TComponent(AOwner), FIgnoreList(std::make_unique<TControlCollection>(this)) {
  RegisterFormPolicyDlgIcons();
}

TzamIWFormPolicyDlg::~TzamIWFormPolicyDlg() {
  FIgnoreList.reset();
}

void TzamIWFormPolicyDlg::SetFormPolicy(TzamFormPolicy* formPolicy) {
  if (formPolicy == FZamFormPolicy) return;
  if (FZamFormPolicy) FZamFormPolicy->RemoveFreeNotification(this);
  FZamFormPolicy = formPolicy;
  if (FZamFormPolicy) FZamFormPolicy->FreeNotification(this);
}

void TzamIWFormPolicyDlg::SetIgnoreList(const TControlCollection& list) {
  if (&list != FIgnoreList.get()) FIgnoreList->Assign(list);
}

void TzamIWFormPolicyDlg::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FZamFormPolicy) {
    FZamFormPolicy = nullptr;
    FLive.reset();  // it applies that form policy
  }
}

void TzamIWFormPolicyDlg::CheckExecutable() const {
  if (!FZamFormPolicy) throw Exception("You must specify a FormPolicy.");
  if (!FZamFormPolicy->Owner()) throw Exception("The FormPolicy must have an owner.");
  if (!Owner()) throw Exception("The form policy dialog must have an owner.");
  RequirePermissionBindary(*FZamFormPolicy);
  RequirePermission(FZamFormPolicy->SecurityManager(), FRequiredPermission);
  // A designer made outside a session's request would belong to nobody.
  if (!TIWApplication::Current()) throw Exception("No web session is serving this request.");
}

void TzamIWFormPolicyDlg::Execute() {
  CheckExecutable();
  TIWFormPolicyDesigner* designer = CreateIWForm<TIWFormPolicyDesigner>();
  std::exception_ptr failure;
  try {
    designer->SetFormPolicy(FZamFormPolicy);
    designer->SetShowFindBoxes(FShowFindBoxes);
    // Through the designer's own reference: it outlives this component when the host form
    // goes first.
    InstallPermissionCheck(
        *designer,
        [designer] {
          TzamFormPolicy* policy = designer->FormPolicy();
          return policy ? policy->SecurityManager() : nullptr;
        },
        FRequiredPermission);
    const std::string formName = FZamFormPolicy->Owner()->Name();
    designer->SetFormName(formName);
    TzamPolicy* policies = FZamFormPolicy->GetPolicies();
    AddComponents(CheckedCast<TIWAppForm>(Owner()), designer);
    // Refills the very collection taken above.
    FZamFormPolicy->LoadPolicies(formName);
    AddPolicies(designer, policies);
    designer->SetZamPolicy(policies);
    designer->ParentFormName = Owner()->Name();
  } catch (...) {
    failure = std::current_exception();
  }
  // Shown whatever happened above; a failure reaches the caller afterwards.
  designer->Show();
  if (failure) std::rethrow_exception(failure);
}

bool TzamIWFormPolicyDlg::IsCandidate(TComponent* component) {
  if (FIgnoreList->IsIgnored(component)) return false;
  if (!IsPublishedProp(*component, "Enabled") && !IsPublishedProp(*component, "Visible") &&
      !IsPublishedProp(*component, "ReadOnly"))
    return false;
  bool allow = true;
  if (FZamFilterComponent) FZamFilterComponent(this, component, allow);
  return allow;
}

void TzamIWFormPolicyDlg::AddComponents(TIWAppForm* form, TIWFormPolicyDesigner* designer) {
  for (int i = 0; i < form->ComponentCount(); ++i) {
    TComponent* component = form->Components(i);
    if (IsCandidate(component)) AddToList(designer, component->Name(), component->ClassName());
  }
}

void TzamIWFormPolicyDlg::AddToList(TIWFormPolicyDesigner* designer,
                                    const std::string& componentName,
                                    const std::string& className) {
  if (componentName.empty() || className.empty()) return;
  TIWTreeView& tree = *designer->tvComponents;
  TIWTreeViewItems& items = tree.Items();
  TIWTreeViewItem* classItem = nullptr;
  for (int i = 0; i < items.Count() && !classItem; ++i) {
    TIWTreeViewItem* item = items.Items(i);
    if (!item->Parent() && PlainCaption(*item) == className) classItem = item;
  }
  if (!classItem)
    classItem = AddDesignerItem(tree, nullptr, className, kCompTypeIcon.Url, true, -1);
  AddDesignerItem(tree, classItem, componentName, kComponentIcon.Url, false, -1);
  for (int i = 0; i < items.Count(); ++i) items.Items(i)->SetName("li" + IntToStr(i));
}

void TzamIWFormPolicyDlg::AddPolicies(TIWFormPolicyDesigner* designer, TzamPolicy* policies) {
  TIWTreeView& tree = *designer->tvPolicies;
  for (int i = 0; i < policies->Count(); ++i) {
    const TzamPolicyItem& policy = *policies->GetItem(i);
    const int type = policy.PolicyType();
    TIWTreeViewItem* item =
        AddDesignerItem(tree, nullptr, policy.Name(), PolicyTypeIconUrl(type), true, type);
    const TStringList& names = *policy.Components();
    for (int n = 0; n < names.Count(); ++n)
      AddDesignerItem(tree, item, names.Strings(n), kComponentIcon.Url, false, -1);
  }
}
