// The tree builders as plain per-record scans: the behavioural reference of the fast
// builders in SecurityTrees.h, and the path they take for configurations they do not model.
//
// Each scan walks the datasets with First/Next/Eof and reads names through FieldByName, so a
// field name that names no column raises the dataset layer's error at the record where it is
// first needed, with the trees built as far as the scan got. Cost: the user scan reads the
// whole grants table once per user, the group scan the group grants once per group, and the
// membership scan makes one look-up per pair of group and user.
#pragma once

#include "package/security/SecurityTrees.h"

namespace detail {

// Clears both trees; for each user, in dataset order: a top-level item in `userMembers`, then
// one in `users`, then under it every grant of the grants table whose user column equals the
// name exactly, in table order. Users and (when there is a user) grants are left at their end.
void ScanUserTrees(const TSecTreeSource& src, TSecTreeSink& users, TSecTreeSink& userMembers);

// The same over groups and group grants; the group items of `groupMembers` get no children.
void ScanGroupTrees(const TSecTreeSource& src, TSecTreeSink& groups, TSecTreeSink& groupMembers);

// Clears both trees; one top-level item per permission in each, `permissions` first.
void ScanPermissionTrees(const TSecTreeSource& src, TSecTreeSink& permissions,
                         TSecTreeSink& permGroups);

// For each of the items `groupMembers` holds when called (G, in order) and each item of
// `userMembers` (U, in order): when LocateMember(U, G) answers true, a child under G named U.
void ScanMembershipTree(const TSecTreeSource& src, TSecTreeSink& groupMembers,
                        const TSecTreeSink& userMembers);

}  // namespace detail
