#include "package/design/uIWFormPolicyDesignerProp.h"

#include <memory>

#include "package/design/detail/RunThenRestore.h"

TDataSet& CheckFormPolicyWiring(const TzamFormPolicy* formPolicy) {
  TzamSecurityManager* manager = formPolicy ? formPolicy->GetSecurityManager() : nullptr;
  if (!manager) throw Exception("You must specify a SecurityManager.");
  TDataSource* source = manager->PermissionBindary()->DataSource();
  if (!source)
    throw Exception("You must specify a DataSource for the SecurityManager's PermissionBindary.");
  TDataSet* dataSet = source->DataSet();
  if (!dataSet)
    throw Exception(
        "You must specify a DataSet for the DataSource of the SecurityManager's "
        "PermissionBindary.");
  return *dataSet;
}

TPropertyAttributes TzamIWFormPolicyProperty::GetAttributes() const {
  return (TPropertyEditor::GetAttributes() | paDialog | paRevertable) & ~unsigned(paSubProperties);
}

TComponent* TzamIWFormPolicyProperty::Root() const {
  return Designer() ? Designer()->GetRoot() : nullptr;
}

void TzamIWFormPolicyProperty::Edit() {
  TzamPolicy* collection = CheckedCast<TzamPolicy>(GetObjectValue());
  if (!collection) throw EInvalidCast("Invalid class typecast");
  TzamFormPolicy* formPolicy = collection->FormPolicy();
  CheckFormPolicyWiring(formPolicy);

  auto form = std::make_unique<TfrmFormPolicy>(nullptr);
  AddComponents(*form);
  formPolicy->LoadPolicies(formPolicy->Owner() ? formPolicy->Owner()->Name() : std::string());
  AddPolicies(*form, *collection);
  if (form->ShowModal() == mrOk) {
    SavePolicies(*form, *collection);
    Modified();
  }
}

void TzamIWFormPolicyProperty::AddComponents(TfrmFormPolicy& form) {
  TTreeView& tree = *form.tvComponents;
  if (TComponent* root = Root()) {
    for (int i = 0; i < root->ComponentCount(); ++i) {
      TComponent* c = root->Components(i);
      const TClassInfo& cls = c->ClassInfo();
      if (cls.FindProperty("Enabled") || cls.FindProperty("Visible") ||
          cls.FindProperty("TabVisible"))
        AddToList(form, c->Name(), c->ClassName());
    }
  }
  tree.FullExpand();
  tree.SetSelected(tree.Items().GetFirstNode());
  tree.AlphaSort(true);
}

void TzamIWFormPolicyProperty::AddToList(TfrmFormPolicy& form, const std::string& componentName,
                                         const std::string& className) {
  if (componentName.empty() || className.empty()) return;
  TTreeNodes& items = form.tvComponents->Items();
  for (TTreeNode* n = items.GetFirstNode(); n; n = n->GetNextSibling()) {
    if (n->Text() == className) {
      items.AddChild(n, componentName);
      return;
    }
  }
  TTreeNode* classNode = items.AddChild(nullptr, className);
  const int image = GetClassImage(className);
  classNode->SetImageIndex(image);
  classNode->SetSelectedIndex(image);
  items.AddChild(classNode, componentName);
}

int TzamIWFormPolicyProperty::GetClassImage(const std::string& className) {
  static const std::pair<const char*, int> table[] = {
      {"TLABEL", 1},   {"TDBTEXT", 1},    {"TEDIT", 2},       {"TDBEDIT", 2},      {"TBUTTON", 3},
      {"TBITBTN", 3},  {"TCHECKBOX", 4},  {"TDBCHECKBOX", 4}, {"TRADIOBUTTON", 5}, {"TMENUITEM", 6},
      {"TLISTBOX", 7}, {"TDBLISTBOX", 7}, {"TMEMO", 8},       {"TDBMEMO", 8}};
  const std::string upper = UpperCase(className);
  for (const auto& [name, image] : table)
    if (upper == name) return image;
  return 9;
}

void TzamIWFormPolicyProperty::AddPolicies(TfrmFormPolicy& form, const TzamPolicy& collection) {
  TTreeNodes& items = form.tvPolicies->Items();
  TComponent* root = Root();
  for (int i = 0; i < collection.Count(); ++i) {
    const TzamPolicyItem* item = collection.GetItem(i);
    TTreeNode* policy = items.AddChild(nullptr, item->Name());
    policy->SetImageIndex(item->PolicyType());
    policy->SetSelectedIndex(item->PolicyType());
    const TStringList& names = *item->Components();
    for (int j = 0; j < names.Count(); ++j) {
      // A component that is no longer on the form is dropped here, and so from the policy
      // when it is saved.
      if (!root || !root->FindComponent(names.Strings(j))) continue;
      TTreeNode* node = items.AddChild(policy, names.Strings(j));
      node->SetImageIndex(TfrmFormPolicy::kComponentImage);
      node->SetSelectedIndex(TfrmFormPolicy::kComponentImage);
    }
  }
  form.tvPolicies->FullExpand();
}

void TzamIWFormPolicyProperty::SavePolicies(TfrmFormPolicy& form, TzamPolicy& collection) {
  TzamFormPolicy* formPolicy = collection.FormPolicy();
  TDataSet& permissions = CheckFormPolicyWiring(formPolicy);
  TzamPermissionBindary& binding = *formPolicy->GetSecurityManager()->PermissionBindary();
  const std::string formName = Root() ? Root()->Name() : std::string();

  const bool wasActive = permissions.Active();
  if (!wasActive) permissions.Open();
  auto closeIfOpened = [&] {
    if (!wasActive && permissions.Active()) permissions.Close();
  };
  detail::RunThenRestore(
      [&] {
        collection.Clear();
        for (TTreeNode* p = form.tvPolicies->Items().GetFirstNode(); p; p = p->GetNextSibling()) {
          TzamPolicyItem* item = collection.Add();
          item->SetName(p->Text());
          item->SetPolicyType(static_cast<TzamPolicyType>(p->ImageIndex()));
          std::string components;
          for (TTreeNode* c = p->GetFirstChild(); c; c = c->GetNextSibling()) {
            item->Components()->Add(c->Text());
            if (!components.empty()) components += ",";
            components += c->Text();
          }
          binding.RegisterPolicy(item->Name(), components, formName, item->PolicyType());
        }
      },
      closeIfOpened);
}
