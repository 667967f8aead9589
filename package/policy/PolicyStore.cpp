#include "package/policy/PolicyStore.h"

#include "core/FormPolicy.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/SysUtils.h"

TzamPermissionBindary& RequirePermissionBindary(const TzamFormPolicy& formPolicy) {
  TzamSecurityManager* manager = formPolicy.GetSecurityManager();
  if (!manager) throw Exception("You must specify a SecurityManager.");
  TzamPermissionBindary& permissions = *manager->PermissionBindary();
  if (!permissions.DataSource())
    throw Exception("You must specify a DataSource for the SecurityManager's PermissionBindary.");
  if (!permissions.DataSource()->DataSet())
    throw Exception(
        "You must specify a DataSet for the DataSource of the SecurityManager's "
        "PermissionBindary.");
  return permissions;
}

TDataSet& RequirePermissionDataSet(const TzamFormPolicy& formPolicy) {
  return *RequirePermissionBindary(formPolicy).DataSource()->DataSet();
}

TDataSetActiveScope::~TDataSetActiveScope() {
  if (FRestored || FWasActive || !FDataSet.Active()) return;
  try {
    FDataSet.Close();
  } catch (...) {  // the error that ended the scope is the one to report
  }
}

void TDataSetActiveScope::Restore() {
  FRestored = true;
  if (!FWasActive && FDataSet.Active()) FDataSet.Close();
}
