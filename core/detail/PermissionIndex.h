// The in-memory index behind HasPermission: who holds which permission, directly or through
// a group. Built from the grant and membership tables in one pass each; answering is a few
// hash look-ups. Exact, case-sensitive names.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace detail {

class TPermissionIndex {
 public:
  void Clear();
  void AddUserGrant(const std::string& user, const std::string& permission);
  void AddGroupGrant(const std::string& group, const std::string& permission);
  void AddMembership(const std::string& user, const std::string& group);

  bool Has(const std::string& user, const std::string& permission) const;
  // The user's own and inherited permissions, sorted, without repeats.
  std::vector<std::string> PermissionsOf(const std::string& user) const;

 private:
  using Ids = std::unordered_map<std::string, uint32_t>;
  static uint32_t Intern(Ids& ids, const std::string& name);
  static bool Lookup(const Ids& ids, const std::string& name, uint32_t& id);
  static uint64_t Pair(uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; }

  Ids FUsers, FGroups, FPermissions;
  std::vector<std::string> FPermissionNames;  // by id
  std::unordered_set<uint64_t> FUserGrants;   // (user, permission)
  std::unordered_set<uint64_t> FGroupGrants;  // (group, permission)
  std::unordered_map<uint32_t, std::vector<uint32_t>> FGroupsOfUser;
};

}  // namespace detail
