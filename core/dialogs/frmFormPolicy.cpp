#include "core/dialogs/frmFormPolicy.h"

#include "core/dialogs/DialogLayout.h"

namespace {
using detail::MakeDialogButton;

void SetImage(TTreeNode* node, int image) {
  node->SetImageIndex(image);
  node->SetSelectedIndex(image);
}
}  // namespace

const TClassInfo& TfrmFormPolicy::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TfrmFormPolicy>("TfrmFormPolicy", &TForm::StaticClassInfo())
          .NoFactory()
          .Build();
  return info;
}

TfrmFormPolicy::TfrmFormPolicy(TComponent* owner) : TForm(owner) {
  detail::SetDialogFrame(*this, "Form Policy");
  tvComponents = MakeComponent<TTreeView>(this, "tvComponents");
  tvPolicies = MakeComponent<TTreeView>(this, "tvPolicies");
  edPolicyName = MakeComponent<TEdit>(this, "edPolicyName");
  cbPolicyType = MakeComponent<TComboBox>(this, "cbPolicyType");
  for (const char* type : {"Enable/Disable", "Show/Hide", "Custom Action", "Read Only"})
    cbPolicyType->Items().Add(type);
  btAddPolicy = MakeDialogButton(this, "btAddPolicy", "Add Policy");
  btDelPolicy = MakeDialogButton(this, "btDelPolicy", "Delete Policy");
  btAddComp = MakeDialogButton(this, "btAddComp", "Add Component");
  btDelComp = MakeDialogButton(this, "btDelComp", "Delete Component");
  btOK = MakeDialogButton(this, "btOK", "OK");
  btOK->SetModalResult(mrOk);
  btOK->SetDefault(true);
  btCancel = MakeDialogButton(this, "btCancel", "Cancel");
  btCancel->SetModalResult(mrCancel);
  btCancel->SetCancel(true);
  lbWarning = MakeComponent<TLabel>(this, "lbWarning");

  btAddPolicy->SetOnClick([this](TObject*) { AddPolicy(); });
  btDelPolicy->SetOnClick([this](TObject*) { DeletePolicy(); });
  btAddComp->SetOnClick([this](TObject*) { AddComponent(); });
  btDelComp->SetOnClick([this](TObject*) { DeleteComponent(); });
  cbPolicyType->SetOnChange([this](TObject*) { TypeChosen(); });
  tvPolicies->SetOnChange([this](TObject*, TTreeNode*) { PolicySelected(); });
  DoCreate();
}

TTreeNode* TfrmFormPolicy::SelectedPolicy() const {
  TTreeNode* n = tvPolicies->Selected();
  return n && n->Parent() ? n->Parent() : n;
}

void TfrmFormPolicy::AddPolicy() {
  const std::string name = edPolicyName->Text();
  if (name.empty()) return Warn("Enter a name for the policy.");
  for (TTreeNode* p : tvPolicies->Items().TopLevel())
    if (SameText(p->Text(), name)) return Warn("A policy named " + name + " already exists.");
  // Starts as enable/disable and selected, so that choosing a type next retypes it.
  TTreeNode* node = tvPolicies->Items().AddChild(nullptr, name);
  SetImage(node, 0);
  tvPolicies->SetSelected(node);
  Warn("");
}

void TfrmFormPolicy::DeletePolicy() {
  TTreeNode* n = tvPolicies->Selected();
  if (!n || n->Parent()) return Warn("Select a policy to delete.");
  n->Delete();
  Warn("");
}

void TfrmFormPolicy::AddComponent() {
  TTreeNode* policy = SelectedPolicy();
  TTreeNode* component = tvComponents->Selected();
  if (!policy) return Warn("Select a policy first.");
  if (!component || !component->Parent()) return Warn("Select a component (not a class).");
  for (TTreeNode* c = policy->GetFirstChild(); c; c = c->GetNextSibling())
    if (c->Text() == component->Text())
      return Warn(component->Text() + " is already in " + policy->Text() + ".");
  TTreeNode* node = tvPolicies->Items().AddChild(policy, component->Text());
  SetImage(node, kComponentImage);
  policy->Expand(false);
  Warn("");
}

void TfrmFormPolicy::DeleteComponent() {
  TTreeNode* n = tvPolicies->Selected();
  if (!n || !n->Parent()) return Warn("Select a component of a policy.");
  n->Delete();
  Warn("");
}

void TfrmFormPolicy::TypeChosen() {
  TTreeNode* policy = SelectedPolicy();
  if (!policy || cbPolicyType->ItemIndex() < 0) return;
  SetImage(policy, cbPolicyType->ItemIndex());
}

void TfrmFormPolicy::PolicySelected() {
  TTreeNode* policy = SelectedPolicy();
  const int type = policy ? policy->ImageIndex() : -1;
  // Shows the policy's type without retyping it (a stored type outside 0..3 shows none).
  auto handler = cbPolicyType->OnChange();
  cbPolicyType->SetOnChange(nullptr);
  cbPolicyType->SetItemIndex(type >= 0 && type < cbPolicyType->Items().Count() ? type : -1);
  cbPolicyType->SetOnChange(std::move(handler));
}
