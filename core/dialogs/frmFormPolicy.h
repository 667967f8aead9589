// TfrmFormPolicy: the security core's design-time form-policy designer.
//
// Whoever shows it fills tvComponents (class nodes with component nodes under them) and
// tvPolicies (policy nodes with component nodes under them) and reads tvPolicies back when
// the dialog returns mrOk. In between the developer adds and deletes policies, copies
// components from tvComponents into a policy, removes them again and changes a policy's
// type. A policy node's ImageIndex (and SelectedIndex) always equals its type, 0 to 3;
// component nodes under a policy have image 4.
//
// Image indexes of the dialog's image list: 0 enable/disable, 1 show/hide, 2 custom action,
// 3 read-only (policies); 4 component; for class nodes 1 label, 2 edit, 3 button, 4 check
// box, 5 radio button, 6 menu item, 7 list box, 8 memo, 9 any other class.
#pragma once

#include <string>

#include "platform/forms/StdCtrls.h"
#include "platform/forms/TreeView.h"

class TfrmFormPolicy : public TForm {
 public:
  static constexpr int kComponentImage = 4;

  explicit TfrmFormPolicy(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TTreeView* tvPolicies;
  TTreeView* tvComponents;
  TEdit* edPolicyName;
  TComboBox* cbPolicyType;  // the selected policy's type; choosing one retypes that policy
  TButton* btAddPolicy;     // a policy named edPolicyName, of type 0, then selected
  TButton* btDelPolicy;     // the selected policy with its components
  TButton* btAddComp;       // the selected component of tvComponents into the selected policy
  TButton* btDelComp;       // the selected component node of tvPolicies
  TButton* btOK;
  TButton* btCancel;
  TLabel* lbWarning;  // why the last command did nothing, or empty

  // The policy node of the tvPolicies selection: the node itself, or the parent of a
  // selected component node; nullptr without a selection.
  TTreeNode* SelectedPolicy() const;

 private:
  void AddPolicy();
  void DeletePolicy();
  void AddComponent();
  void DeleteComponent();
  void TypeChosen();
  void PolicySelected();
  void Warn(const std::string& text) { lbWarning->SetCaption(text); }
};
