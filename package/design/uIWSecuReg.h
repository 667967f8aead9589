// The package's design-time registration and the editors it attaches to the security core's
// components: the component editors of the security manager and the form policy, and the
// field-name property editor of the bindings.
#pragma once

#include <array>
#include <string>

#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "platform/ide/ComponentEditor.h"
#include "platform/ide/PropertyEditor.h"
#include "platform/rtl/Strings.h"

inline constexpr const char* kPalettePage = "Norvel IW Security";
// What the IDE's list of installed packages shows for this package.
inline constexpr const char* kPackageDescription = "Norvel IW Security components";

// Registers, on the current design registry (platform/ide/DesignRegistry.h), in this order:
// the two component editors, the 22 property editors, and the three launchers on the
// palette page, one call each.
void Register();

// The six datasets of a manager in their fixed order: users, user permissions, groups,
// group permissions, group membership, permissions (nullptr where a link is missing).
std::array<TDataSet*, 6> SecurityDataSets(const TzamSecurityManager& manager);
// The twelve wiring checks of a manager, in order; the first gap raises Exception with a
// message naming the missing link ("You must specify a DataSource for the
// SecurityManager's UserBindary.", ...).
void CheckSecurityManagerWiring(const TzamSecurityManager& manager);

class TzamSecManEditor : public TDefaultEditor {
 public:
  static constexpr const char* EditorName = "TzamSecManEditor";
  using TDefaultEditor::TDefaultEditor;

  // Checks the wiring, opens the six datasets for a TfrmPermissionsDlg on the manager, shows
  // it modally, then closes exactly the datasets that were closed before (also when opening
  // or the dialog raised) and frees the dialog.
  void Edit() override;
  // Checks the wiring whatever the index; index 0 runs Edit and then marks the form modified.
  void ExecuteVerb(int index) override;
  std::string GetVerb(int index) const override;  // 0: "Edit Permissions..."
  int GetVerbCount() const override { return 1; }

 protected:
  // PermissionBindary (any case): edits it and ends the walk; nothing else is touched.
  void EditProperty(TPropertyEditor& prop, bool& proceed) override;

 private:
  TzamSecurityManager& Manager() const;  // EInvalidCast for another class
};

class TzamFormPolicyEditor : public TDefaultEditor {
 public:
  static constexpr const char* EditorName = "TzamFormPolicyEditor";
  using TDefaultEditor::TDefaultEditor;

  // Checks the form policy's wiring and keeps the permissions dataset open for the verb;
  // index 0 runs the inherited Edit (which reaches Policies' editor) and marks the form
  // modified. A dataset the verb opened is closed again on every path.
  void ExecuteVerb(int index) override;
  std::string GetVerb(int index) const override;  // 0: "Edit Form Policy..."
  int GetVerbCount() const override { return 1; }

 protected:
  // Policies (any case): edits it and ends the walk; nothing else is touched.
  void EditProperty(TPropertyEditor& prop, bool& proceed) override;

 private:
  TzamFormPolicy& FormPolicy() const;  // EInvalidCast for another class
};

// The column-name properties of the bindings: a drop-down list of the bound dataset's field
// names; a name qualified with a table ("Users.UserName") is stored without its prefix.
class TzamDataFieldProperty : public TStringProperty {
 public:
  static constexpr const char* EditorName = "TzamDataFieldProperty";
  using TStringProperty::TStringProperty;

  TPropertyAttributes GetAttributes() const override;  // paValueList, paMultiSelect, paSortList
  void GetValues(const TGetStrProc& proc) override;
  // Keeps the text after the first ".", or all of it without one; stores it on every
  // selected binding.
  void SetValue(const std::string& value) override;
  // Replaces list with the field names of the first selected binding's dataset; leaves it
  // as it was when that object is no binding or has no data source or dataset.
  void GetValueList(TStrings& list) const;
};
