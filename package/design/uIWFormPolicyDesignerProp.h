// TzamIWFormPolicyProperty: the design-time editor of a form policy's Policies. It fills the
// core's form-policy designer (TfrmFormPolicy) from the designed form and the stored
// policies, shows it modally, and on OK rebuilds the collection from the policies tree and
// registers every policy with the manager's permission binding.
#pragma once

#include <string>

#include "core/FormPolicy.h"
#include "core/dialogs/frmFormPolicy.h"
#include "platform/ide/PropertyEditor.h"

// The checks a form policy must pass before its policies can be edited, in this order, each
// raising Exception with its message: no security manager ("You must specify a
// SecurityManager."), no data source on its PermissionBindary ("You must specify a
// DataSource for the SecurityManager's PermissionBindary."), no dataset on that data source
// ("You must specify a DataSet for the DataSource of the SecurityManager's
// PermissionBindary."). Returns the permissions dataset.
TDataSet& CheckFormPolicyWiring(const TzamFormPolicy* formPolicy);

class TzamIWFormPolicyProperty : public TPropertyEditor {
 public:
  static constexpr const char* EditorName = "TzamIWFormPolicyProperty";
  using TPropertyEditor::TPropertyEditor;

  bool AllEqual() const override { return true; }
  // Works on the collection of the first selected form policy. Nothing is created when a
  // check fails; the dialog is freed on every path; the collection and the permissions table
  // change only when the dialog returns mrOk, which also marks the designed form modified.
  void Edit() override;
  // The inherited attributes plus paDialog and paRevertable, without paSubProperties.
  TPropertyAttributes GetAttributes() const override;
  std::string GetValue() const override { return "(TzamPolicy)"; }
  void SetValue(const std::string&) override {}

  // The steps of Edit, public so that their rules can be checked one by one.
  void AddComponents(TfrmFormPolicy& form);
  void AddToList(TfrmFormPolicy& form, const std::string& componentName,
                 const std::string& className);
  static int GetClassImage(const std::string& className);
  void AddPolicies(TfrmFormPolicy& form, const TzamPolicy& collection);
  void SavePolicies(TfrmFormPolicy& form, TzamPolicy& collection);

 private:
  TComponent* Root() const;
};
