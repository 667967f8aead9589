#include "core/PermissionBindary.h"

#include "core/SecurityManager.h"
#include "core/detail/DataSetScope.h"

const TClassInfo& TzamPermissionBindary::StaticClassInfo() {
  using B = TzamPermissionBindary;
  static const TClassInfo info =
      TClassBuilder<B>("TzamPermissionBindary", &TzamBindary::StaticClassInfo())
          .String("PermissionNameField", &B::PermissionNameField, &B::SetPermissionNameField,
                  "PermissionName")
          .StoredWhen(detail::FieldStored(&B::PermissionNameField, "PermissionName"))
          .String("ItemField", &B::ItemField, &B::SetItemField, "Item")
          .StoredWhen(detail::FieldStored(&B::ItemField, "Item"))
          .String("ActionField", &B::ActionField, &B::SetActionField, "Action")
          .StoredWhen(detail::FieldStored(&B::ActionField, "Action"))
          .String("FormNameField", &B::FormNameField, &B::SetFormNameField, "FormName")
          .StoredWhen(detail::FieldStored(&B::FormNameField, "FormName"))
          .NoFactory()
          .Build();
  return info;
}

std::vector<std::string> TzamPermissionBindary::KeyFields() const {
  // A host table without a form column keys its permissions by name alone.
  if (FFormNameField.empty()) return {FPermissionNameField};
  return {FPermissionNameField, FFormNameField};
}

void TzamPermissionBindary::RegisterPolicy(const std::string& name, const std::string& components,
                                           const std::string& formName, TzamPolicyType policyType) {
  SyncWatches();
  TDataSet& ds = RequireDataSet();
  detail::TOpenScope open(ds);
  TField* nameField = ds.FieldByName(FPermissionNameField);
  TField* formField = FFormNameField.empty() ? nullptr : ds.FieldByName(FFormNameField);
  TField* itemField = FItemField.empty() ? nullptr : ds.FieldByName(FItemField);
  TField* actionField = FActionField.empty() ? nullptr : ds.FieldByName(FActionField);

  const bool found = formField ? ds.Locate(KeyFieldList(2), VarArrayOf({name, formName}))
                               : ds.Locate(FPermissionNameField, TVariant(name));
  if (found)
    ds.Edit();
  else
    ds.Append();
  try {
    if (!found) {
      nameField->SetAsString(name);
      if (formField) formField->SetAsString(formName);
    }
    if (itemField) itemField->SetAsString(components);
    if (actionField) actionField->SetAsInteger(policyType);
    ds.Post();
  } catch (...) {
    if (ds.State() == dsInsert || ds.State() == dsEdit) ds.Cancel();
    throw;
  }
}

std::vector<TzamStoredPolicy> TzamPermissionBindary::ReadPolicies(const std::string& formName) {
  SyncWatches();
  TDataSet& ds = RequireDataSet();
  detail::TOpenScope open(ds);
  ds.CheckBrowseMode();
  const TField* nameField = ds.FieldByName(FPermissionNameField);
  const TField* formField = FFormNameField.empty() ? nullptr : ds.FieldByName(FFormNameField);
  const TField* itemField = FItemField.empty() ? nullptr : ds.FieldByName(FItemField);
  const TField* actionField = FActionField.empty() ? nullptr : ds.FieldByName(FActionField);

  std::vector<TzamStoredPolicy> policies;
  detail::TCursorKeeper keep(ds);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::string form = formField ? formField->AsString() : std::string();
    if (form != formName) continue;
    TzamStoredPolicy p;
    p.Name = nameField->AsString();
    p.Components = itemField ? itemField->AsString() : std::string();
    // Stored in 8 bits: whatever the column holds, its low byte is the type.
    p.PolicyType = static_cast<TzamPolicyType>(actionField ? actionField->AsInteger() & 0xFF : 0);
    p.FormName = std::move(form);
    policies.push_back(std::move(p));
  }
  return policies;
}

bool TzamPermissionBindary::DeletePolicy(const std::string& formName, const std::string& name) {
  SyncWatches();
  detail::TOpenScope open(RequireDataSet());
  // The grants of the policy's permission go with it: a policy made later under the same
  // name must not find them waiting.
  return SecurityManager()->RemovePermission(name, formName);
}

void TzamPermissionBindary::AssignFields(const TzamBindary& source) {
  const auto& s = static_cast<const TzamPermissionBindary&>(source);
  FPermissionNameField = s.FPermissionNameField;
  FItemField = s.FItemField;
  FActionField = s.FActionField;
  FFormNameField = s.FFormNameField;
}
