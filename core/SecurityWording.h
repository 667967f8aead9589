// The words a page shows when the database refuses a row of one of the core's tables: "A user
// named ann already exists." instead of the dataset layer's "A record with this User Name
// already exists.", and the fields' display labels for everything the core has no words of
// its own for. TzamSecurityDatabase applies it to the datasets it builds.
#pragma once

#include "platform/data/DataSet.h"

class TzamSecurityManager;

enum class TzamSecurityTable {
  Users,
  UserPermissions,
  Groups,
  GroupPermissions,
  GroupMembers,
  Permissions
};

// Sets the display labels of `table`'s fields and its OnConstraintMessage, with the column
// names the manager's bindings use now (a later change of a binding's field names does not
// follow).
void ZamApplySecurityWording(TDataSet& table, TzamSecurityTable which,
                             const TzamSecurityManager& manager);
