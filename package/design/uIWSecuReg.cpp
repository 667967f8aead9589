#include "package/design/uIWSecuReg.h"

#include <memory>

#include "core/dialogs/frmPermissionsDlg.h"
#include "package/design/PaletteClasses.h"
#include "package/design/detail/RunThenRestore.h"
#include "package/design/uIWAboutZAMSecurity.h"
#include "package/design/uIWFormPolicyDesignerProp.h"
#include "platform/ide/DesignRegistry.h"

// --- Register ---

void Register() {
  // Table A: component editors.
  RegisterComponentEditor(TzamFormPolicy::StaticClassInfo(),
                          ComponentEditorClass<TzamFormPolicyEditor>());
  RegisterComponentEditor(TzamSecurityManager::StaticClassInfo(),
                          ComponentEditorClass<TzamSecManEditor>());

  // Table B: property editors.
  RegisterPropertyEditor(TPropertyType::Object<TzamPolicy>(), &TzamFormPolicy::StaticClassInfo(),
                         "Policies", PropertyEditorClass<TzamIWFormPolicyProperty>());
  const TPropertyType text = TPropertyType::String();
  const TPropertyEditorClass& version = PropertyEditorClass<TVersionEditor>();
  RegisterPropertyEditor(text, &TzamSecurityManager::StaticClassInfo(), "Version", version);
  RegisterPropertyEditor(text, &TzamFormPolicy::StaticClassInfo(), "Version", version);
  const TPropertyEditorClass& field = PropertyEditorClass<TzamDataFieldProperty>();
  const std::pair<const TClassInfo*, const char*> fields[] = {
      {&TzamAccessBindary::StaticClassInfo(), "PermissionField"},
      {&TzamPermissionBindary::StaticClassInfo(), "ItemField"},
      {&TzamPermissionBindary::StaticClassInfo(), "ActionField"},
      {&TzamPermissionBindary::StaticClassInfo(), "FormNameField"},
      {&TzamUserAccessBindary::StaticClassInfo(), "UserNameField"},
      {&TzamGroupAccessBindary::StaticClassInfo(), "GroupNameField"},
      {&TzamGroupMembershipBindary::StaticClassInfo(), "UserNameField"},
      {&TzamGroupMembershipBindary::StaticClassInfo(), "GroupNameField"},
      {&TzamUserBindary::StaticClassInfo(), "UserNameField"},
      {&TzamUserBindary::StaticClassInfo(), "FullNameField"},
      {&TzamUserBindary::StaticClassInfo(), "PasswordField"},
      {&TzamUserBindary::StaticClassInfo(), "AccessCountField"},
      {&TzamUserBindary::StaticClassInfo(), "CreatedDateField"},
      {&TzamUserBindary::StaticClassInfo(), "EnabledField"},
      {&TzamUserBindary::StaticClassInfo(), "LastAccessField"},
      {&TzamUserBindary::StaticClassInfo(), "LastAccessTimeField"},
      {&TzamUserBindary::StaticClassInfo(), "CreatedTimeField"},
      {&TzamGroupBindary::StaticClassInfo(), "GroupNameField"},
      {&TzamGroupBindary::StaticClassInfo(), "GroupDescriptionField"},
  };
  for (const auto& [cls, name] : fields) RegisterPropertyEditor(text, cls, name, field);

  // Table C: the launchers, in palette order.
  RegisterComponents(kPalettePage, {&SecurityDlgClass()});
  RegisterComponents(kPalettePage, {&FormPolicyDlgClass()});
  RegisterComponents(kPalettePage, {&ChangePasswordDlgClass()});
}

// --- wiring checks ---

namespace {
TDataSet* DataSetOf(const TzamBindary& binding) {
  TDataSource* source = binding.DataSource();
  return source ? source->DataSet() : nullptr;
}
}  // namespace

std::array<TDataSet*, 6> SecurityDataSets(const TzamSecurityManager& m) {
  return {DataSetOf(*m.UserBindary()),
          DataSetOf(*m.UserBindary()->UserPermissions()),
          DataSetOf(*m.GroupBindary()),
          DataSetOf(*m.GroupBindary()->GroupPermissions()),
          DataSetOf(*m.GroupBindary()->GroupMembershipBindary()),
          DataSetOf(*m.PermissionBindary())};
}

void CheckSecurityManagerWiring(const TzamSecurityManager& m) {
  const std::pair<const TzamBindary*, const char*> links[] = {
      {m.UserBindary(), "UserBindary"},
      {m.UserBindary()->UserPermissions(), "UserBindary.UserPermissions"},
      {m.GroupBindary(), "GroupBindary"},
      {m.GroupBindary()->GroupPermissions(), "GroupBindary.GroupPermissions"},
      {m.GroupBindary()->GroupMembershipBindary(), "GroupBindary.GroupMembershipBindary"},
      {m.PermissionBindary(), "PermissionBindary"},
  };
  for (const auto& [binding, path] : links) {
    if (!binding->DataSource())
      throw Exception(std::string("You must specify a DataSource for the SecurityManager's ") +
                      path + ".");
    if (!binding->DataSource()->DataSet())
      throw Exception(
          std::string("You must specify a DataSet for the DataSource of the SecurityManager's ") +
          path + ".");
  }
}

// --- TzamSecManEditor ---

TzamSecurityManager& TzamSecManEditor::Manager() const {
  TzamSecurityManager* m = CheckedCast<TzamSecurityManager>(Component());
  if (!m) throw EInvalidCast("Invalid class typecast");
  return *m;
}

void TzamSecManEditor::Edit() {
  TzamSecurityManager& manager = Manager();
  CheckSecurityManagerWiring(manager);
  auto dialog = std::make_unique<TfrmPermissionsDlg>(nullptr);
  const std::array<TDataSet*, 6> dataSets = SecurityDataSets(manager);
  std::array<bool, 6> wasActive{};
  for (size_t i = 0; i < dataSets.size(); ++i) wasActive[i] = dataSets[i]->Active();
  auto restore = [&] {
    for (size_t i = 0; i < dataSets.size(); ++i)
      if (!wasActive[i] && dataSets[i]->Active()) dataSets[i]->Close();
  };
  detail::RunThenRestore(
      [&] {
        for (TDataSet* ds : dataSets) ds->Open();
        dialog->SetSecurityManager(&manager);
        dialog->ShowModal();
      },
      restore);
}

void TzamSecManEditor::ExecuteVerb(int index) {
  CheckSecurityManagerWiring(Manager());
  if (index != 0) return;
  Edit();
  if (Designer()) Designer()->Modified();
}

std::string TzamSecManEditor::GetVerb(int index) const {
  return index == 0 ? "Edit Permissions..." : std::string();
}

void TzamSecManEditor::EditProperty(TPropertyEditor& prop, bool& proceed) {
  if (!SameText(prop.GetName(), "PERMISSIONBINDARY")) return;
  prop.Edit();
  proceed = false;
}

// --- TzamFormPolicyEditor ---

TzamFormPolicy& TzamFormPolicyEditor::FormPolicy() const {
  TzamFormPolicy* f = CheckedCast<TzamFormPolicy>(Component());
  if (!f) throw EInvalidCast("Invalid class typecast");
  return *f;
}

void TzamFormPolicyEditor::ExecuteVerb(int index) {
  TDataSet& permissions = CheckFormPolicyWiring(&FormPolicy());
  const bool wasActive = permissions.Active();
  if (!wasActive) permissions.Open();
  auto closeIfOpened = [&] {
    if (!wasActive && permissions.Active()) permissions.Close();
  };
  detail::RunThenRestore(
      [&] {
        if (index == 0) {
          Edit();
          if (Designer()) Designer()->Modified();
        }
      },
      closeIfOpened);
}

std::string TzamFormPolicyEditor::GetVerb(int index) const {
  return index == 0 ? "Edit Form Policy..." : std::string();
}

void TzamFormPolicyEditor::EditProperty(TPropertyEditor& prop, bool& proceed) {
  if (!SameText(prop.GetName(), "POLICIES")) return;
  prop.Edit();
  proceed = false;
}

// --- TzamDataFieldProperty ---

TPropertyAttributes TzamDataFieldProperty::GetAttributes() const {
  return paValueList | paMultiSelect | paSortList;
}

void TzamDataFieldProperty::GetValueList(TStrings& list) const {
  if (PropCount() == 0) return;
  const auto* binding = dynamic_cast<const TzamBindary*>(GetComponent(0));
  if (!binding || !binding->DataSource() || !binding->DataSource()->DataSet()) return;
  TStringList names;
  binding->DataSource()->DataSet()->GetFieldNames(names);
  list.Assign(names);
}

void TzamDataFieldProperty::GetValues(const TGetStrProc& proc) {
  TStringList values;
  GetValueList(values);
  for (int i = 0; i < values.Count(); ++i) proc(values.Strings(i));
}

void TzamDataFieldProperty::SetValue(const std::string& value) {
  const size_t dot = value.find('.');
  SetStrValue(dot == std::string::npos ? value : value.substr(dot + 1));
}
