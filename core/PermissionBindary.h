// The permissions binding: one row per permission, and per policy and form.
//
// A policy registered for a form is stored as (name, components joined by ",", policy
// type, form name) in PermissionNameField, ItemField, ActionField and FormNameField. The
// name has a column of its own, so a name holding commas, quotes or any other text comes
// back exactly. A plain permission that belongs to no form has an empty form name.
#pragma once

#include <string>
#include <vector>

#include "core/Bindary.h"
#include "core/Policy.h"

// One stored policy, as read back from the permissions table.
struct TzamStoredPolicy {
  std::string Name;
  std::string Components;  // names joined by ","
  TzamPolicyType PolicyType = ptEnableDisable;
  std::string FormName;
};

class TzamPermissionBindary : public TzamBindary {
 public:
  using TzamBindary::TzamBindary;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& PermissionNameField() const { return FPermissionNameField; }
  const std::string& GetPermissionNameField() const { return FPermissionNameField; }
  void SetPermissionNameField(const std::string& v) { FPermissionNameField = v; }
  const std::string& ItemField() const { return FItemField; }
  void SetItemField(const std::string& v) { FItemField = v; }
  const std::string& ActionField() const { return FActionField; }
  void SetActionField(const std::string& v) { FActionField = v; }
  const std::string& FormNameField() const { return FFormNameField; }
  void SetFormNameField(const std::string& v) { FFormNameField = v; }

  // {PermissionNameField, FormNameField}: LocateKey with a name finds the permission on any
  // form; with [name, form] the one of that form.
  std::vector<std::string> KeyFields() const override;

  // Stores the policy for that form: replaces an earlier registration of the same name and
  // form in place (its position in the table stays), or appends one. The permissions table
  // ends on that record.
  void RegisterPolicy(const std::string& name, const std::string& components,
                      const std::string& formName, TzamPolicyType policyType);
  // Every policy stored for formName (exact comparison), in table order. Leaves the cursor
  // where it was.
  std::vector<TzamStoredPolicy> ReadPolicies(const std::string& formName);
  // Deletes the policy of that name and form, with the grants of its permission unless
  // another row keeps the name (TzamSecurityManager::RemovePermission), all or nothing;
  // false when there is none.
  bool DeletePolicy(const std::string& formName, const std::string& name);

 protected:
  void AssignFields(const TzamBindary& source) override;

 private:
  std::string FPermissionNameField = "PermissionName";
  std::string FItemField = "Item";
  std::string FActionField = "Action";
  std::string FFormNameField = "FormName";
};
