// TIWFormPolicyDesigner: the web form in which a user edits the policies of one application
// form. TzamIWFormPolicyDlg::Execute creates it, fills its trees and shows it.
//
// Left, the policies tree: each policy (a name, a type tag, an icon by type) with the names of
// its components under it. Right, the components tree: the host form's candidate components
// grouped under their class names. A click highlights an item (white on blue; the item
// highlighted before turns blue); the highlighted items are the operands of the buttons, and
// the render step enables a button only when its operands are highlighted. The type can be
// chosen exactly while a policy item is highlighted.
//
// Storage: Delete Policy removes a stored policy at once (Cancel does not bring it back);
// every other change stays in the tree until OK, which rebuilds the form policy's policy
// collection from the tree and registers each policy with the security manager's permission
// binding. A policy that never got a type is not saved: OK then names it in lbWarning,
// highlights it and leaves everything as it was. Errors of the save are shown on the form,
// which stays open.
//
// Names are read from an item's plain caption (PolicyTreeItems.h), never from its caption,
// and every caption shows its name escaped, so markup in a name is shown as text.
//
// The module registers this class as the web application's main form when the program
// starts; an application that sets its own main form in main() keeps it. Opened that way,
// the designer has no form policy: its trees start empty, Delete Policy only removes tree
// items and OK saves nothing.
//
// Lifetime: created without owner through CreateIWForm (the session's application owns it);
// OK and Cancel release it. The form policy is watched: when it is destroyed, the designer
// forgets it and its collection, and saves nothing afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/web/AppForm.h"
#include "platform/web/StdCtrls.h"
#include "platform/web/TreeView.h"

class TTreeFind;

class TzamFormPolicy;
class TzamPolicy;

// The confirmation texts of the delete buttons.
inline constexpr const char* kConfirmDeletePolicy =
    "Are you sure you want to delete the selected Policy?";
inline constexpr const char* kConfirmDeleteComponent =
    "Are you sure you want to delete the selected Component?";
inline constexpr const char* kPolicyExistsWarning = "Policyname already exists.";

class TIWFormPolicyDesigner : public TIWAppForm {
 public:
  // REQUIRES: owner is nullptr; create it with CreateIWForm<TIWFormPolicyDesigner>().
  explicit TIWFormPolicyDesigner(TComponent* owner);
  ~TIWFormPolicyDesigner() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // --- Controls (owned by the form) -------------------------------------------------------
  TIWRegion* IWRegion2;  // banner
  TIWImageFile* IWImageFile1;
  TIWLabel* lbFormPolicy;
  TIWRegion* IWRegion1;  // everything else
  TIWEdit* edAddPolicy;
  TIWButton* btAddPolicy;
  TIWButton* btDelPolicy;
  TIWLabel* lbWarning;
  TIWLabel* lbPolicies;
  TIWTreeView* tvPolicies;
  TIWRadioGroup* rgPolicyType;
  TIWButton* btAddComp;
  TIWButton* btDelComp;
  TIWLabel* lbComponents;
  TIWTreeView* tvComponents;
  // Find boxes above the two trees (hidden unless the launcher shows them).
  TTreeFind* fdPolicies;
  TTreeFind* fdComponents;
  void SetShowFindBoxes(bool on);
  TIWButton* btOK;
  TIWButton* btCancel;

  // --- What Execute sets ----------------------------------------------------------------
  // The form policy being edited; watched (cleared when it is destroyed).
  TzamFormPolicy* FormPolicy() const { return FZAMFormPolicy; }
  void SetFormPolicy(TzamFormPolicy* formPolicy);
  // The name of the form policy's owner component: the form name Delete Policy passes on.
  const std::string& FormName() const { return FFormName; }
  void SetFormName(const std::string& name) { FFormName = name; }
  // The policy collection OK rebuilds (a form policy's Policies); nullptr: OK saves nothing.
  // Watched through its form policy: cleared when that is destroyed.
  TzamPolicy* ZamPolicy() const { return FZamPolicy; }
  void SetZamPolicy(TzamPolicy* policies);
  // The name of the web form that holds the launcher: the form name OK registers under.
  std::string ParentFormName;

  // Highlight position of each tree in its flat item collection; -1 for none. The highlight
  // is held by its item, not by a position: removing items before it moves the position
  // along, and removing the item leaves no highlight.
  int PoliciesIndex() const;
  int ComponentsIndex() const;

  // --- Handlers -----------------------------------------------------------------------
  void IWAppFormCreate(TObject* Sender);
  void IWAppFormRender(TObject* Sender);
  void edAddPolicyAsyncKeyUp(TObject* Sender, TStringList* EventParams);
  void tvPoliciesTreeItemClick(TObject* Sender, TIWTreeViewItem* ATreeViewItem);
  void tvComponentsTreeItemClick(TObject* Sender, TIWTreeViewItem* ATreeViewItem);
  void btAddPolicyClick(TObject* Sender);
  void btDelPolicyClick(TObject* Sender);
  void rgPolicyTypeClick(TObject* Sender);
  void btAddCompClick(TObject* Sender);
  void btDelCompClick(TObject* Sender);
  void btOKClick(TObject* Sender);
  void btCancelClick(TObject* Sender);

  // Moves the highlight of `tree` from the item at position `index` (none for -1) to `item`.
  // Changes neither the highlight index nor the tree's selected item: callers do.
  void SelectTVItem(TIWTreeViewItem* item, TIWTreeView* tree, int index);

  // Rebuilds the policy collection from the policies tree and registers every policy, in
  // tree order, opening the permissions dataset for the save when it is closed (and closing
  // it again). Returns false, saving nothing, when a policy has no type yet: lbWarning then
  // names it and it becomes the highlighted item. Without a collection it saves nothing and
  // returns true. Raises what the core raises; the collection then stays as far as it was
  // rebuilt.
  bool SavePolicies();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void BuildLayout();
  // Makes item the highlighted item of the policies tree, as a click on it does.
  void HighlightPolicyItem(TIWTreeViewItem* item);
  // The highlighted item of each tree, or nullptr.
  TIWTreeViewItem* HighlightedPolicy() const;
  TIWTreeViewItem* HighlightedComponent() const;
  // The type selector as the highlighted policy item asks for: available, and showing its
  // type (none for a policy without one); unavailable and showing none otherwise.
  void ShowTypeOf(const TIWTreeViewItem* highlighted);
  // The one availability of the type selector (see the class comment).
  void SetTypeSelectorAvailable(bool available);
  // The stored side of Delete Policy: removes the stored policy of that name, if any.
  void DeleteStoredPolicy(const std::string& policyName);
  // The first policy item of the tree without a type, or nullptr.
  TIWTreeViewItem* FirstUntypedPolicy() const;

  TzamFormPolicy* FZAMFormPolicy = nullptr;
  std::string FFormName;
  // The highlighted items' ids (TIWTreeViewItem::Id); 0 for none, which no item has.
  std::uint32_t FPoliciesId = 0;
  std::uint32_t FComponentsId = 0;
  TzamPolicy* FZamPolicy = nullptr;
  TzamFormPolicy* FWatchedPolicyOwner = nullptr;  // FZamPolicy's form policy
};
