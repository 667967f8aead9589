// TzamIWFormPolicyDlg: the non-visual component through which a web application opens the
// form-policy designer for the form that holds it.
//
// Drop it on a web form next to the form's TzamFormPolicy, point FormPolicy at that and call
// Execute: it opens a TIWFormPolicyDesigner on top of the session's forms, with the host
// form's candidate components in the components tree and the policies stored for the form
// policy's owner in the policies tree, and returns at once. Saving and closing are the
// designer's.
//
// Candidates are the components the host form owns, in its component order, whose class has a
// streamed property "Enabled", "Visible" or "ReadOnly"; minus those in IgnoreList; minus those
// OnFilterComponent turns down (it is asked only about the others).
//
// RequiredPermission, when set, is what the signed-in user of the form policy's security
// manager must hold: Execute refuses without it, and the designer checks it again before
// every event and page load of the session; once it is no longer held, the designer closes
// and the form below shows why (TIWAppForm::OnCheckRights). Empty (the default) checks
// nothing.
//
// LiveUpdates (off by default: a form shows a change of rights at its next event), once
// StartLiveUpdates is called, makes the host form apply its policies again when another
// session or server changes the rights or policies they depend on (LivePolicyForm.h), so the
// page shows a control enabled or disabled without a click.
//
// References: FormPolicy and the IgnoreList entries are watched, and cleared when the
// component they name is destroyed.
//
// Thread safety: none; it belongs to the session whose request thread calls Execute. Its
// constructor registers the designer's icons in the process-wide internal-file registry,
// which may be done from several sessions at once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Collection.h"

class TzamFormPolicy;
class TzamPolicy;
class TIWAppForm;
class TIWFormPolicyDesigner;
class TControlCollection;
class TLivePolicyForm;

// The launcher's veto on a candidate: Sender is the launcher, AComponent the candidate;
// Allow enters true, and a handler that sets it to false keeps the candidate out.
using TzamFilterComponentEvent =
    std::function<void(TObject* Sender, TComponent* AComponent, bool& Allow)>;

// Registers, in this order, the user, disable, hide, custom, read-only, component, component
// type and policy icons at their URLs. Repeating it changes nothing.
void RegisterFormPolicyDlgIcons();

namespace detail {
class TControlWatch;
}

// One entry of the ignore list: a component of the host form that is never offered.
class TControlItem : public TCollectionItem {
 public:
  explicit TControlItem(TCollection* collection);
  ~TControlItem() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Not owned; cleared when that component is destroyed.
  TComponent* Component() const { return FComponent; }
  void SetComponent(TComponent* component);

  // Copies the Component reference of another TControlItem (nothing else); any other source
  // raises EInvalidCast "Invalid class typecast".
  void Assign(const TPersistent& source) override;
  // The component's Name, or "Item N" (N the item's index) without a component.
  std::string GetDisplayName() const override;

 private:
  friend class detail::TControlWatch;
  TComponent* FComponent = nullptr;
  // Hears of the component's destruction (an item is no component); made on first use.
  std::unique_ptr<detail::TControlWatch> FWatch;
};

// The ignore list: a collection of TControlItem belonging to a component (the launcher).
class TControlCollection : public TTypedCollection<TControlItem> {
 public:
  explicit TControlCollection(TComponent* AOwner);
  ~TControlCollection() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Raises EListError "List index out of bounds (N)".
  TControlItem* GetItem(int index) const { return Items(index); }
  // Copies item into the one at index (TControlItem::Assign).
  void SetItem(int index, const TControlItem& item) { Items(index)->Assign(item); }
  TPersistent* GetOwner() const override { return FOwner; }

  // True when an item refers to exactly this object; false for nullptr and an empty list.
  bool IsIgnored(const TComponent* component) const;

 private:
  TComponent* FOwner;
};

class TzamIWFormPolicyDlg : public TComponent {
 public:
  // Registers the designer's icons (RegisterFormPolicyDlgIcons), as every instance does.
  explicit TzamIWFormPolicyDlg(TComponent* AOwner);
  ~TzamIWFormPolicyDlg() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The form policy whose policies the designer edits; watched.
  TzamFormPolicy* FormPolicy() const { return FZamFormPolicy; }
  void SetFormPolicy(TzamFormPolicy* formPolicy);
  // The permission the designer needs (see the class comment); "" for none.
  const std::string& RequiredPermission() const { return FRequiredPermission; }
  void SetRequiredPermission(const std::string& v) { FRequiredPermission = v; }
  // A find box above each of the designer's trees (off by default: its classic layout).
  bool ShowFindBoxes() const { return FShowFindBoxes; }
  void SetShowFindBoxes(bool v) { FShowFindBoxes = v; }
  // See the class comment.
  bool LiveUpdates() const { return FLiveUpdates; }
  void SetLiveUpdates(bool v) { FLiveUpdates = v; }
  // With LiveUpdates, makes the host form (the form policy's owner) follow rights live;
  // apply puts its components as the policies leave them (the form policy's ApplyPolicies
  // when empty). Call it once the form policy's security manager is set, in a request of the
  // host form's session, before the form is shown. Does nothing without LiveUpdates, a form
  // policy with a manager, or a web form owning it; a second call changes nothing.
  void StartLiveUpdates(std::function<void()> apply = {});
  // Kept with the host form; Execute does not use it.
  const std::string& FormName() const { return FFormName; }
  void SetFormName(const std::string& name) { FFormName = name; }
  // Owned, never null. Setting copies the given collection's items.
  TControlCollection* IgnoreList() const { return FIgnoreList.get(); }
  void SetIgnoreList(const TControlCollection& list);
  const TzamFilterComponentEvent& OnFilterComponent() const { return FZamFilterComponent; }
  void SetOnFilterComponent(TzamFilterComponentEvent handler) {
    FZamFilterComponent = std::move(handler);
  }

  // Opens a designer for the current web session and returns at once.
  // Raises, creating nothing: Exception "You must specify a FormPolicy.", "The FormPolicy must
  // have an owner.", "The form policy dialog must have an owner.", then the permission-chain
  // messages of RequirePermissionBindary (PolicyStore.h), then `You do not have the
  // permission "P".` when RequiredPermission is set and not held, then Exception "No web
  // session is serving this request." outside a session's request. Once the designer exists it is
  // shown whatever happens while it is filled; a failure then propagates after the showing
  // (EInvalidCast "Invalid class typecast" when the owner is no web form; LoadPolicies'
  // errors, after the components tree was filled).
  void Execute();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void CheckExecutable() const;
  void AddComponents(TIWAppForm* form, TIWFormPolicyDesigner* designer);
  void AddToList(TIWFormPolicyDesigner* designer, const std::string& componentName,
                 const std::string& className);
  void AddPolicies(TIWFormPolicyDesigner* designer, TzamPolicy* policies);
  bool IsCandidate(TComponent* component);

  TzamFormPolicy* FZamFormPolicy = nullptr;
  std::unique_ptr<TControlCollection> FIgnoreList;
  std::string FFormName;
  std::string FRequiredPermission;
  bool FShowFindBoxes = false;
  bool FLiveUpdates = false;
  std::shared_ptr<TLivePolicyForm> FLive;  // shared with the host form's OnPush
  TzamFilterComponentEvent FZamFilterComponent;
};
