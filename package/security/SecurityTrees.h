// The six trees of the security form, built from the core's tables.
//
// The refreshes here write into a TSecTreeSink, so the same code fills the web form's tree
// controls and, in tests, a plain TSecTreeModel that can be compared item for item.
//
// Each refresh gives exactly the items, in exactly the order, of the per-record scans in
// detail/ScanRefresh.h (one scan of the grants table per user, of the group grants per group,
// one membership look-up per pair of group and user) and leaves every dataset where those
// scans leave it. It reads each table once instead, through hash indexes built for the call:
// names are matched byte for byte (case-sensitive), a name that occurs twice gets its
// children twice, and a grant or membership naming no listed user or group is shown nowhere.
// When the configuration is one the fast path does not model (a field name that names no
// column, a dataset in edit mode, a membership column that is not text) it runs the scans
// themselves, so errors surface at the same point with the trees built as far as they got.
#pragma once

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDataSet;
class TRowSet;
struct TSecTreeRecording;

// How an item looks: its icon and whether it is a branch (users in the users tree, groups in
// the groups and membership trees), which carries the icon in all three image references; a
// leaf carries it in the third only.
struct TSecItemLook {
  std::string_view ImageUrl;
  bool Branch = false;
};

inline constexpr std::string_view kSecUserImage = "/files/user.gif";
inline constexpr std::string_view kSecGroupsImage = "/files/groups.gif";
inline constexpr std::string_view kSecPermissionImage = "/files/permission.gif";

inline constexpr TSecItemLook kUserBranch{kSecUserImage, true};
inline constexpr TSecItemLook kUserLeaf{kSecUserImage, false};
inline constexpr TSecItemLook kGroupBranch{kSecGroupsImage, true};
inline constexpr TSecItemLook kPermissionLeaf{kSecPermissionImage, false};

// A tree as the refreshes see it: one flat list of items in the order they were added, each
// knowing its parent by position.
class TSecTreeSink {
 public:
  virtual ~TSecTreeSink() = default;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
  // The name the item was made from (never its displayed caption).
  virtual const std::string& PlainCaption(int index) const = 0;
  // Adds an item made from `name` under the item at `parent` (-1: top level) and returns its
  // position. REQUIRES: -1 <= parent < Count().
  virtual int Add(int parent, std::string name, TSecItemLook look) = 0;
  // A hint that about `count` more items follow.
  virtual void Reserve(int count) {}
  // Adds what `recording` holds, in order, after what the sink holds (its parents are
  // positions in the sink): Add for each, or what gives the same tree faster.
  virtual void Replay(const TSecTreeRecording& recording);
};

// One item of a TSecTreeModel: what the web tree item is set up with.
struct TSecTreeItem {
  std::string PlainCaption;
  std::string Caption;  // the name with markup characters escaped
  std::string Name;     // the tree's name followed by the item's position
  int Parent = -1;
  // Image references 1 to 3; empty where none is set.
  std::string_view Image[3];

  bool operator==(const TSecTreeItem&) const = default;
};

// A tree held as plain data.
class TSecTreeModel : public TSecTreeSink {
 public:
  explicit TSecTreeModel(std::string treeName = {}) : FTreeName(std::move(treeName)) {}

  void Clear() override { FItems.clear(); }
  int Count() const override { return static_cast<int>(FItems.size()); }
  const std::string& PlainCaption(int index) const override { return FItems[index].PlainCaption; }
  int Add(int parent, std::string name, TSecItemLook look) override;
  void Reserve(int count) override { FItems.reserve(FItems.size() + count); }

  const std::vector<TSecTreeItem>& Items() const { return FItems; }

 private:
  std::string FTreeName;
  std::vector<TSecTreeItem> FItems;
};

// Where the trees are read from: the bindings' datasets and the columns their field
// properties name. Observer pointers; the datasets must be open.
struct TSecTreeSource {
  TDataSet* Users = nullptr;
  std::string UserNameField;
  TDataSet* UserGrants = nullptr;
  std::string UserGrantUserField;
  std::string UserGrantPermissionField;
  TDataSet* Groups = nullptr;
  std::string GroupNameField;
  TDataSet* GroupGrants = nullptr;
  std::string GroupGrantGroupField;
  std::string GroupGrantPermissionField;
  TDataSet* Permissions = nullptr;
  std::string PermissionNameField;
  TDataSet* Members = nullptr;
  std::string MemberUserField;
  std::string MemberGroupField;
  // The membership binding's key look-up (user first, group second); true positions Members
  // on the first record holding that pair. The scans call it once per pair; the fast path
  // gives the same answers from one pass over Members, which it may do because a look-up
  // is a Locate on (MemberUserField;MemberGroupField) of Members.
  std::function<bool(const std::string& user, const std::string& group)> LocateMember;
  // What the member trees were last built from in full when they were replayed (what
  // RefreshUserTrees and RefreshGroupTrees gave): the membership added to them is then kept
  // for these and the memberships' version, and replayed.
  std::shared_ptr<const void> MemberUsersTrees, MemberGroupsTrees;
};

// The builders. Each one's contract is that of its scan in detail/ScanRefresh.h.
// The user and group trees return what they replayed (the same for every build from the
// same rows), or null when they were built afresh.
std::shared_ptr<const void> RefreshUserTrees(const TSecTreeSource& src, TSecTreeSink& users,
                                             TSecTreeSink& userMembers);
std::shared_ptr<const void> RefreshGroupTrees(const TSecTreeSource& src, TSecTreeSink& groups,
                                              TSecTreeSink& groupMembers);
void RefreshPermissionTrees(const TSecTreeSource& src, TSecTreeSink& permissions,
                            TSecTreeSink& permGroups);
void RefreshMembershipTree(const TSecTreeSource& src, TSecTreeSink& groupMembers,
                           const TSecTreeSink& userMembers);
