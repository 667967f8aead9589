#include "package/security/SecurityTrees.h"

#include <algorithm>
#include <unordered_map>

#include "package/security/TreeRecording.h"
#include "package/security/detail/ScanRefresh.h"
#include "platform/data/DataSet.h"
#include "platform/data/RowSet.h"
#include "platform/rtl/SysUtils.h"

void TSecTreeSink::Replay(const TSecTreeRecording& recording) {
  for (const TSecTreeRecording::TAdd& add : recording.Adds)
    Add(add.Parent, recording.Names->Name(add.Name), recording.Looks[add.Look]);
}

int TSecTreeModel::Add(int parent, std::string name, TSecItemLook look) {
  TSecTreeItem item;
  item.Caption = HtmlEscape(name);
  item.PlainCaption = std::move(name);
  item.Name = FTreeName + std::to_string(FItems.size());
  item.Parent = parent;
  if (look.Branch) item.Image[0] = item.Image[1] = look.ImageUrl;
  item.Image[2] = look.ImageUrl;
  FItems.push_back(std::move(item));
  return static_cast<int>(FItems.size()) - 1;
}

namespace {

// The rows of a grants table, read once, with each owner's rows chained in table order.
class TGrantIndex {
 public:
  // REQUIRES: grants is on its first record and, unless it is at its end, both fields are
  // its. Leaves it at its end.
  TGrantIndex(TDataSet& grants, TField* ownerField, TField* permissionField) {
    const int n = grants.RecordCount();
    FPermissions.reserve(n);
    FNext.reserve(n);
    FChains.reserve(n / 4 + 1);
    for (int i = 0; !grants.Eof(); ++i, grants.Next()) {
      FPermissions.push_back(permissionField->AsString());
      FNext.push_back(-1);
      auto [chain, fresh] = FChains.try_emplace(ownerField->AsString(), TChain{i, i});
      if (!fresh) {
        FNext[static_cast<size_t>(chain->second.Tail)] = i;
        chain->second.Tail = i;
      }
    }
  }

  int Count() const { return static_cast<int>(FPermissions.size()); }

  // Calls f(permission) for every row of `owner`, in table order.
  template <class F>
  void ForEach(const std::string& owner, F&& f) const {
    auto it = FChains.find(owner);
    if (it == FChains.end()) return;
    for (int i = it->second.Head; i >= 0; i = FNext[static_cast<size_t>(i)])
      f(FPermissions[static_cast<size_t>(i)]);
  }

 private:
  struct TChain {
    int Head, Tail;
  };
  std::vector<std::string> FPermissions;
  std::vector<int> FNext;
  std::unordered_map<std::string, TChain> FChains;
};

// Fast form of detail::ScanOwnerTrees; false (nothing built) when the scan must run instead.
bool BuildOwnerTrees(TDataSet& owners, const std::string& ownerNameField, TDataSet& grants,
                     const std::string& grantOwnerField, const std::string& grantPermissionField,
                     TSecTreeSink& tree, TSecTreeSink& memberTree, TSecItemLook ownerLook,
                     TSecItemLook memberLook) {
  tree.Clear();
  memberTree.Clear();
  owners.First();
  if (owners.Eof()) return true;  // the scan reads no field and never touches grants
  TField* nameField = owners.FindField(ownerNameField);
  if (!nameField) return false;
  grants.First();
  TField* ownerField = nullptr;
  TField* permissionField = nullptr;
  if (!grants.Eof()) {
    ownerField = grants.FindField(grantOwnerField);
    permissionField = grants.FindField(grantPermissionField);
    if (!ownerField || !permissionField) return false;
  }
  const TGrantIndex index(grants, ownerField, permissionField);
  tree.Reserve(owners.RecordCount() + index.Count());
  memberTree.Reserve(owners.RecordCount());
  while (!owners.Eof()) {
    std::string name = nameField->AsString();
    memberTree.Add(-1, name, memberLook);
    const int item = tree.Add(-1, name, ownerLook);
    index.ForEach(
        name, [&](const std::string& permission) { tree.Add(item, permission, kPermissionLeaf); });
    owners.Next();
  }
  return true;
}

struct TOwnerTreesRecording {
  TSecTreeRecording Tree, Members;
};

// BuildOwnerTrees from what an earlier build gave for the same versions of both tables (made
// now when there is none), for datasets over shared rows; returns what it replayed, or null
// (nothing done). Leaves both datasets where the build leaves them.
std::shared_ptr<const void> ReplayOwnerTrees(const char* kind, TDataSet& owners,
                                             const std::string& ownerNameField, TDataSet& grants,
                                             const std::string& grantOwnerField,
                                             const std::string& grantPermissionField,
                                             TSecTreeSink& tree, TSecTreeSink& memberTree,
                                             TSecItemLook ownerLook, TSecItemLook memberLook) {
  owners.First();  // takes the current version, as the build does
  if (owners.Eof() || !owners.FindField(ownerNameField)) return nullptr;
  grants.First();
  const std::shared_ptr<const TRowSet> ownerRows = owners.SharedRows();
  const std::shared_ptr<const TRowSet> grantRows = grants.SharedRows();
  if (!ownerRows || !grantRows) return nullptr;
  std::shared_ptr<TNamePool> names = StoreNamePool(owners);
  if (!names) return nullptr;
  std::string name(kind);
  for (const std::string* field : {&ownerNameField, &grantOwnerField, &grantPermissionField})
    name.append(1, '\n').append(*field);
  const auto made = std::static_pointer_cast<const TOwnerTreesRecording>(
      ownerRows->Derived(name, {grantRows}, {owners.FindField(ownerNameField)->Index()},
                         [&]() -> std::shared_ptr<const void> {
                           auto recorded = std::make_shared<TOwnerTreesRecording>();
                           TRecordingSink t(recorded->Tree, names), m(recorded->Members, names);
                           if (!BuildOwnerTrees(owners, ownerNameField, grants, grantOwnerField,
                                                grantPermissionField, t, m, ownerLook, memberLook))
                             return nullptr;
                           recorded->Tree.MakeTopKeys();
                           recorded->Members.MakeTopKeys();
                           return recorded;
                         }));
  if (!made) return nullptr;
  made->Tree.ReplayInto(tree);
  made->Members.ReplayInto(memberTree);
  for (TDataSet* set : {&owners, &grants})
    if (!set->Eof()) {
      set->Last();
      set->Next();
    }
  return made;
}

}  // namespace

std::shared_ptr<const void> RefreshUserTrees(const TSecTreeSource& src, TSecTreeSink& users,
                                             TSecTreeSink& userMembers) {
  if (auto replayed = ReplayOwnerTrees("users", *src.Users, src.UserNameField, *src.UserGrants,
                                       src.UserGrantUserField, src.UserGrantPermissionField, users,
                                       userMembers, kUserBranch, kUserLeaf))
    return replayed;
  if (!BuildOwnerTrees(*src.Users, src.UserNameField, *src.UserGrants, src.UserGrantUserField,
                       src.UserGrantPermissionField, users, userMembers, kUserBranch, kUserLeaf))
    detail::ScanUserTrees(src, users, userMembers);
  return nullptr;
}

std::shared_ptr<const void> RefreshGroupTrees(const TSecTreeSource& src, TSecTreeSink& groups,
                                              TSecTreeSink& groupMembers) {
  if (auto replayed = ReplayOwnerTrees("groups", *src.Groups, src.GroupNameField, *src.GroupGrants,
                                       src.GroupGrantGroupField, src.GroupGrantPermissionField,
                                       groups, groupMembers, kGroupBranch, kGroupBranch))
    return replayed;
  if (!BuildOwnerTrees(*src.Groups, src.GroupNameField, *src.GroupGrants, src.GroupGrantGroupField,
                       src.GroupGrantPermissionField, groups, groupMembers, kGroupBranch,
                       kGroupBranch))
    detail::ScanGroupTrees(src, groups, groupMembers);
  return nullptr;
}

void RefreshPermissionTrees(const TSecTreeSource& src, TSecTreeSink& permissions,
                            TSecTreeSink& permGroups) {
  // Already one pass; the scan is the fast form.
  permissions.Clear();
  permGroups.Clear();
  TDataSet& perms = *src.Permissions;
  perms.First();
  if (perms.Eof()) return;
  TField* nameField = perms.FieldByName(src.PermissionNameField);
  permissions.Reserve(perms.RecordCount());
  permGroups.Reserve(perms.RecordCount());
  while (!perms.Eof()) {
    std::string name = nameField->AsString();
    permissions.Add(-1, name, kPermissionLeaf);
    permGroups.Add(-1, std::move(name), kPermissionLeaf);
    perms.Next();
  }
}

namespace {

// A membership as AddMembers gave it, for the same versions of the tables it came from.
struct TMembersRecording {
  int GroupCount = 0, UserCount = 0;  // of the trees it was added to
  int LastFound = 0;
  TSecTreeRecording Adds;
};

// Reads as the member tree it stands for and records what is added to it.
class TMemberRecorder : public TSecTreeSink {
 public:
  TMemberRecorder(const TSecTreeSink& tree, TSecTreeRecording& adds,
                  std::shared_ptr<TNamePool> names)
      : FTree(tree), FBase(tree.Count()), FSink(adds, std::move(names)) {}
  void Clear() override {}
  int Count() const override { return FBase + FSink.Count(); }
  const std::string& PlainCaption(int index) const override {
    return index < FBase ? FTree.PlainCaption(index) : FSink.PlainCaption(index - FBase);
  }
  int Add(int parent, std::string name, TSecItemLook look) override {
    return FBase + FSink.Add(parent, std::move(name), look);
  }

 private:
  const TSecTreeSink& FTree;
  const int FBase;
  TRecordingSink FSink;
};

// The fast membership scan's adds: every member under its group, in user order; returns the
// record of the last successful look-up, in the scan's order (0: none).
int AddMembers(TDataSet& members, TField& userField, TField& groupField, TSecTreeSink& groupMembers,
               const TSecTreeSink& userMembers) {
  const int groupCount = groupMembers.Count();
  const int userCount = userMembers.Count();
  // group -> user -> the first record holding the pair (where a look-up would stop).
  std::unordered_map<std::string, std::unordered_map<std::string, int>> pairs;
  members.SetRecNo(1);
  for (int recNo = 1; !members.Eof(); ++recNo) {
    if (!userField.IsNull() && !groupField.IsNull())
      pairs[groupField.AsString()].try_emplace(userField.AsString(), recNo);
    members.Next();
  }

  // Where each name stands among the user items.
  std::unordered_map<std::string_view, std::vector<int>> userPositions;
  userPositions.reserve(userCount);
  for (int u = 0; u < userCount; ++u) userPositions[userMembers.PlainCaption(u)].push_back(u);

  int lastFound = 0;
  std::vector<int> children;
  for (int g = 0; g < groupCount; ++g) {
    auto group = pairs.find(groupMembers.PlainCaption(g));
    if (group == pairs.end()) continue;
    children.clear();
    for (const auto& [user, recNo] : group->second) {
      auto at = userPositions.find(user);
      if (at != userPositions.end())
        children.insert(children.end(), at->second.begin(), at->second.end());
    }
    if (children.empty()) continue;
    std::sort(children.begin(), children.end());
    for (int u : children) groupMembers.Add(g, userMembers.PlainCaption(u), kUserLeaf);
    lastFound = group->second.find(userMembers.PlainCaption(children.back()))->second;
  }

  return lastFound;
}

}  // namespace

void RefreshMembershipTree(const TSecTreeSource& src, TSecTreeSink& groupMembers,
                           const TSecTreeSink& userMembers) {
  const int groupCount = groupMembers.Count();
  const int userCount = userMembers.Count();
  if (groupCount == 0 || userCount == 0) return;  // the scan would make no look-up
  TDataSet* members = src.Members;
  TField* userField =
      members && members->Active() ? members->FindField(src.MemberUserField) : nullptr;
  TField* groupField =
      members && members->Active() ? members->FindField(src.MemberGroupField) : nullptr;
  // A look-up posts a pending edit first and converts the key to the column's type; only the
  // plain case of text columns in browse mode is answered from an index.
  if (!userField || !groupField || members->State() != dsBrowse ||
      !IsTextFieldType(userField->DataType()) || !IsTextFieldType(groupField->DataType())) {
    detail::ScanMembershipTree(src, groupMembers, userMembers);
    return;
  }
  if (members->RecordCount() == 0) return;  // every look-up fails and moves nothing

  const int savedRecNo = members->RecNo();
  const bool savedEof = members->Eof();
  const bool savedBof = members->Bof();
  int lastFound = 0;
  const std::shared_ptr<const TRowSet> rows = members->SharedRows();
  std::shared_ptr<const TMembersRecording> recorded;
  std::shared_ptr<TNamePool> names = rows ? StoreNamePool(*members) : nullptr;
  if (names && src.MemberUsersTrees && src.MemberGroupsTrees) {
    // The member trees were replayed from these: what is added to them follows from those
    // and the memberships alone.
    const std::string name = "members\n" + src.MemberUserField + '\n' + src.MemberGroupField;
    recorded = std::static_pointer_cast<const TMembersRecording>(rows->Derived(
        name, {src.MemberUsersTrees, src.MemberGroupsTrees},
        {userField->Index(), groupField->Index()}, [&]() -> std::shared_ptr<const void> {
          auto made = std::make_shared<TMembersRecording>();
          made->GroupCount = groupCount;
          made->UserCount = userCount;
          TMemberRecorder recorder(groupMembers, made->Adds, names);
          made->LastFound = AddMembers(*members, *userField, *groupField, recorder, userMembers);
          made->Adds.MakeChildRuns();
          return made;
        }));
  }
  if (recorded && recorded->GroupCount == groupCount && recorded->UserCount == userCount) {
    recorded->Adds.AppendInto(groupMembers);
    lastFound = recorded->LastFound;
  } else {
    lastFound = AddMembers(*members, *userField, *groupField, groupMembers, userMembers);
  }

  if (lastFound > 0) {
    members->SetRecNo(lastFound);
  } else {
    members->SetRecNo(savedRecNo);
    if (savedEof)
      members->Next();
    else if (savedBof)
      members->Prior();
  }
}
