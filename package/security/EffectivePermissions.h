// Who holds what, and why: a user's permissions with where each comes from (an own grant,
// the grants of the user's groups, or both), and the same for every holder of a permission.
//
// Over datasets of a shared table store (TStoreTable) the answers come from the store's key
// indexes: a user's grants, memberships and the grants of those groups are exact look-ups, so
// the cost follows the size of the answer, not of the tables. Over other datasets each table
// is read once per call (the cursor is put back; a dataset being edited is left alone and
// counts as holding nothing). Names match exactly, case included, as the core's look-ups do.
//
// Thread safety: as the manager's (one session's request thread at a time).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TRowSet;
class TzamSecurityManager;

// One permission a user holds (or one user holding a permission), and how.
struct TAccessRoute {
  std::string Name;                 // the permission, or the user
  bool Direct = false;              // by an own grant
  std::vector<std::string> Groups;  // through these groups, sorted, each once

  bool operator==(const TAccessRoute&) const = default;
};

// What a caller asking again and again about one name keeps between the answers (a panel
// showing it); over datasets without a store nothing is kept. The routes through groups hang
// on the group grants and the memberships alone: they are taken from here while neither table
// has a new version. The direct ones are kept with the version of the user grants they were
// read from, and a later answer takes in what changed between that version and the current
// one instead of reading the name's grants again. After a grant to a user, the usual change,
// an answer then costs the rows the grant touched, not a permission's ~1,300 holders.
struct TRoutesCache {
  std::string Name;
  bool ThroughValid = false;
  std::weak_ptr<const void> GroupGrants, Memberships;  // the versions Through was read from
  std::vector<TAccessRoute> Through;                   // sorted by name, none direct
  bool DirectValid = false;
  std::shared_ptr<const TRowSet> UserGrants;  // the version Direct is of
  std::vector<std::string> Direct;            // sorted, once for each row that gives it
};

// Every permission userName holds, sorted by name, each once.
std::vector<TAccessRoute> PermissionsOfUser(TzamSecurityManager& manager,
                                            const std::string& userName,
                                            TRoutesCache* cache = nullptr);
// Every user holding permission (whether or not a users row names them), sorted, each once.
std::vector<TAccessRoute> HoldersOfPermission(TzamSecurityManager& manager,
                                              const std::string& permission,
                                              TRoutesCache* cache = nullptr);

// "direct", "through Sales", "direct and through Sales", "through Admins and Sales",
// "through Admins, Ops and Sales".
std::string DescribeRoute(const TAccessRoute& route);

// What removing a user or a group takes with it, counted in the current tables.
struct TDependentRows {
  int Grants = 0;
  int Memberships = 0;
};
TDependentRows RowsOfUser(TzamSecurityManager& manager, const std::string& userName);
TDependentRows RowsOfGroup(TzamSecurityManager& manager, const std::string& groupName);
// True when userName has an own grant of permission (groupName for a group's grant).
bool HoldsDirectly(TzamSecurityManager& manager, const std::string& userName,
                   const std::string& permission);
bool GroupHolds(TzamSecurityManager& manager, const std::string& groupName,
                const std::string& permission);
bool IsMember(TzamSecurityManager& manager, const std::string& userName,
              const std::string& groupName);

// The shared store's generation (it moves whenever any of its tables changes), for caches of
// the answers above; false over datasets without a store, whose answers cannot be cached.
bool SecurityTablesGeneration(TzamSecurityManager& manager, uint64_t& generation);
