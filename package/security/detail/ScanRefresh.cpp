#include "package/security/detail/ScanRefresh.h"

#include "platform/data/DataSet.h"

namespace detail {

namespace {

// One "owner with children" scan, shared by the user and group trees.
void ScanOwnerTrees(TDataSet& owners, const std::string& ownerNameField, TDataSet& grants,
                    const std::string& grantOwnerField, const std::string& grantPermissionField,
                    TSecTreeSink& tree, TSecTreeSink& memberTree, TSecItemLook ownerLook,
                    TSecItemLook memberLook) {
  tree.Clear();
  memberTree.Clear();
  owners.First();
  while (!owners.Eof()) {
    std::string name = owners.FieldByName(ownerNameField)->AsString();
    memberTree.Add(-1, name, memberLook);
    const int item = tree.Add(-1, name, ownerLook);
    grants.First();
    while (!grants.Eof()) {
      if (grants.FieldByName(grantOwnerField)->AsString() == tree.PlainCaption(item))
        tree.Add(item, grants.FieldByName(grantPermissionField)->AsString(), kPermissionLeaf);
      grants.Next();
    }
    owners.Next();
  }
}

}  // namespace

void ScanUserTrees(const TSecTreeSource& src, TSecTreeSink& users, TSecTreeSink& userMembers) {
  ScanOwnerTrees(*src.Users, src.UserNameField, *src.UserGrants, src.UserGrantUserField,
                 src.UserGrantPermissionField, users, userMembers, kUserBranch, kUserLeaf);
}

void ScanGroupTrees(const TSecTreeSource& src, TSecTreeSink& groups, TSecTreeSink& groupMembers) {
  ScanOwnerTrees(*src.Groups, src.GroupNameField, *src.GroupGrants, src.GroupGrantGroupField,
                 src.GroupGrantPermissionField, groups, groupMembers, kGroupBranch, kGroupBranch);
}

void ScanPermissionTrees(const TSecTreeSource& src, TSecTreeSink& permissions,
                         TSecTreeSink& permGroups) {
  permissions.Clear();
  permGroups.Clear();
  TDataSet& perms = *src.Permissions;
  perms.First();
  while (!perms.Eof()) {
    std::string name = perms.FieldByName(src.PermissionNameField)->AsString();
    permissions.Add(-1, name, kPermissionLeaf);
    permGroups.Add(-1, std::move(name), kPermissionLeaf);
    perms.Next();
  }
}

void ScanMembershipTree(const TSecTreeSource& src, TSecTreeSink& groupMembers,
                        const TSecTreeSink& userMembers) {
  const int groupCount = groupMembers.Count();
  for (int g = 0; g < groupCount; ++g) {
    for (int u = 0; u < userMembers.Count(); ++u) {
      if (src.LocateMember(userMembers.PlainCaption(u), groupMembers.PlainCaption(g)))
        groupMembers.Add(g, userMembers.PlainCaption(u), kUserLeaf);
    }
  }
}

}  // namespace detail
