#include "core/detail/PermissionIndex.h"

#include <algorithm>

namespace detail {

void TPermissionIndex::Clear() {
  FUsers.clear();
  FGroups.clear();
  FPermissions.clear();
  FPermissionNames.clear();
  FUserGrants.clear();
  FGroupGrants.clear();
  FGroupsOfUser.clear();
}

uint32_t TPermissionIndex::Intern(Ids& ids, const std::string& name) {
  auto [it, added] = ids.try_emplace(name, static_cast<uint32_t>(ids.size()));
  return it->second;
}

bool TPermissionIndex::Lookup(const Ids& ids, const std::string& name, uint32_t& id) {
  auto it = ids.find(name);
  if (it == ids.end()) return false;
  id = it->second;
  return true;
}

void TPermissionIndex::AddUserGrant(const std::string& user, const std::string& permission) {
  const uint32_t p = Intern(FPermissions, permission);
  if (p == FPermissionNames.size()) FPermissionNames.push_back(permission);
  FUserGrants.insert(Pair(Intern(FUsers, user), p));
}

void TPermissionIndex::AddGroupGrant(const std::string& group, const std::string& permission) {
  const uint32_t p = Intern(FPermissions, permission);
  if (p == FPermissionNames.size()) FPermissionNames.push_back(permission);
  FGroupGrants.insert(Pair(Intern(FGroups, group), p));
}

void TPermissionIndex::AddMembership(const std::string& user, const std::string& group) {
  auto& groups = FGroupsOfUser[Intern(FUsers, user)];
  const uint32_t g = Intern(FGroups, group);
  if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
}

bool TPermissionIndex::Has(const std::string& user, const std::string& permission) const {
  uint32_t u, p;
  if (!Lookup(FUsers, user, u) || !Lookup(FPermissions, permission, p)) return false;
  if (FUserGrants.count(Pair(u, p))) return true;
  auto it = FGroupsOfUser.find(u);
  if (it == FGroupsOfUser.end()) return false;
  for (uint32_t g : it->second)
    if (FGroupGrants.count(Pair(g, p))) return true;
  return false;
}

std::vector<std::string> TPermissionIndex::PermissionsOf(const std::string& user) const {
  std::vector<std::string> r;
  uint32_t u;
  if (!Lookup(FUsers, user, u)) return r;
  for (uint32_t p = 0; p < FPermissionNames.size(); ++p)
    if (Has(user, FPermissionNames[p])) r.push_back(FPermissionNames[p]);
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace detail
