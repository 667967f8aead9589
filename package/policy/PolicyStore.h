// How the designer and its launcher reach the table the policies are stored in: the
// permissions table of the form policy's security manager.
#pragma once

#include "platform/data/DataSet.h"

class TzamFormPolicy;
class TzamPermissionBindary;

// The form policy's permission binding, checked down to its dataset. Raises Exception
// "You must specify a SecurityManager." (no manager), "You must specify a DataSource for the
// SecurityManager's PermissionBindary." (no data source) or "You must specify a DataSet for
// the DataSource of the SecurityManager's PermissionBindary." (no dataset); the first failing
// check wins.
TzamPermissionBindary& RequirePermissionBindary(const TzamFormPolicy& formPolicy);
TDataSet& RequirePermissionDataSet(const TzamFormPolicy& formPolicy);

// Leaves a dataset open or closed as it was found: records whether it is active and, when it
// was not, closes it again at Restore() or, if Restore() was not reached because something
// raised, at the end of the scope (where a failing Close cannot mask the first error).
class TDataSetActiveScope {
 public:
  explicit TDataSetActiveScope(TDataSet& ds) : FDataSet(ds), FWasActive(ds.Active()) {}
  ~TDataSetActiveScope();
  TDataSetActiveScope(const TDataSetActiveScope&) = delete;
  TDataSetActiveScope& operator=(const TDataSetActiveScope&) = delete;

  bool WasActive() const { return FWasActive; }
  // Closes the dataset if it was closed when the scope began; raises what Close raises.
  void Restore();

 private:
  TDataSet& FDataSet;
  bool FWasActive;
  bool FRestored = false;
};
