// The security form's trees as the tree builders see them: a TSecTreeSink over a web tree.
//
// Every item is set up the one way the form's trees need: its plain name kept in an object
// attached to the item (handlers read names from there, never from the caption),
// the caption escaped, the item named after the tree and its position, and its icon in all
// three image references for a branch or in the third only for a leaf.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "package/security/SecurityTrees.h"
#include "platform/rtl/NamePool.h"
#include "platform/web/TreeView.h"

// The name an item was made from, attached to it (the item owns it).
class TSecItemName final : public TObject {
 public:
  explicit TSecItemName(std::string name) : Name(std::move(name)) {}
  const std::string Name;
};

// Makes the form's tree items for rows added as keys: a key names one of the looks below and
// a name kept once in a pool, so a tree's hundred thousand grants cost a number each until
// someone looks at them.
class TSecItemMaker final : public TIWTreeViewItemMaker {
 public:
  // A pool of its own, or one shared with other trees' makers.
  explicit TSecItemMaker(std::string prefix, std::shared_ptr<TNamePool> pool = nullptr)
      : FPrefix(std::move(prefix)),
        FPool(pool ? std::move(pool) : std::make_shared<TNamePool>()),
        FOwnPool(FPool.use_count() == 1) {}
  // Takes its names from `pool` from now on (shared, never cleared by this maker).
  // REQUIRES: no key of this tree is in use.
  void SetPool(std::shared_ptr<TNamePool> pool) {
    FPool = std::move(pool);
    FOwnPool = false;
  }
  const TNamePool& Pool() const { return *FPool; }
  // The maker of the tree's keys, installed on first use.
  static TSecItemMaker& Of(TIWTreeView& tree);
  // The maker the tree has, or nullptr.
  static const TSecItemMaker* Find(const TIWTreeView& tree);

  // False when the look is none a key can name.
  bool Keyable(TSecItemLook look) const { return LookId(look) >= 0; }
  // The look's part of a key (its two low bits); -1 for a look no key can name.
  static int LookId(TSecItemLook look);
  std::uint32_t Key(const std::string& name, TSecItemLook look);
  // The name's number in the pool (taken in when new), and the key of a numbered name with a
  // look: Key(name, look) in two steps, for callers that number each name once.
  std::uint32_t NameId(std::string_view name) { return FPool->Id(name); }
  std::uint32_t KeyOf(std::uint32_t nameId, TSecItemLook look) const {
    return nameId << 2 | static_cast<std::uint32_t>(LookId(look));
  }
  const std::string& Name(std::uint32_t key) const { return FPool->Name(key >> 2); }
  TSecItemLook Look(std::uint32_t key) const;
  void MakeItem(TIWTreeViewItem& item, std::uint32_t key) override;
  // Marks put on when an item is made are left out: the form makes the items that carry one.
  const std::string* KeyCaption(std::uint32_t key) const override;
  bool KnowsCaptions() const override { return true; }
  // Forgets the names no key in the tree uses any more (a shared pool keeps them for the
  // other trees). REQUIRES: no key of this tree is in use.
  void Reset();
  // Called on each item made from a key, once it is set up (the form's marks go on there).
  void SetOnMade(std::function<void(TIWTreeViewItem&)> onMade) { FOnMade = std::move(onMade); }

 private:
  std::function<void(TIWTreeViewItem&)> FOnMade;
  const std::string FPrefix;
  std::shared_ptr<TNamePool> FPool;
  bool FOwnPool;
};

// Adds an item made from `name` under `parent` (nullptr: top level), as a key when it is a
// child; returns its position.
int AppendSecItem(TIWTreeView& tree, TIWTreeViewItem* parent, const std::string& name,
                  TSecItemLook look);
// The top-level item made from `name` (made now if it stands as a key), or nullptr.
TIWTreeViewItem* FindSecTopItem(const TIWTreeView& tree, const std::string& name);

// The item at a position, remembered for the next call: children follow their parent, and a
// look-up by position costs more once children stand as keys.
class TSecParentCache {
 public:
  TIWTreeViewItem* At(const TIWTreeView& tree, int index);

 private:
  int FIndex = -1;
  TIWTreeViewItem* FItem = nullptr;
};

// Sets up a freshly added item from `name`: `prefix` is the tree's HTMLName(), `index` the
// item's position in the tree.
void SetUpSecTreeItem(const std::string& prefix, TIWTreeViewItem& item, int index,
                      const std::string& name, TSecItemLook look);
// Adds an item under `parent` (nullptr: top level), set up from `name`.
TIWTreeViewItem* AddSecTreeItem(TIWTreeView& tree, TIWTreeViewItem* parent, const std::string& name,
                                TSecItemLook look);
// The name an item was made from; "" for an item without one.
const std::string& SecItemName(const TIWTreeViewItem& item);
// The item itself when it has no parent, else its topmost ancestor.
TIWTreeViewItem* TopLevelAncestor(TIWTreeViewItem* item);

// What an item is, whatever its position: the names from its top-level ancestor down to it,
// and how many earlier items of the collection have the same names (a name listed twice
// gives two items). A rebuild that makes the item again makes it with the same key.
struct TSecItemKey {
  std::vector<std::string> Path;
  int Occurrence = 0;
  std::uint32_t Id = 0;  // the item itself, while a rebuild keeps it
};
TSecItemKey SecItemKeyOf(const TIWTreeViewItem& item);
// The item of `tree` that `key` describes: the very item when the tree still holds it, else
// the item made again with the same key; nullptr when there is none.
TIWTreeViewItem* FindSecItem(const TIWTreeView& tree, const TSecItemKey& key);

// Makes `tree` hold exactly the items of `wanted` (a model named after the tree's HTMLName()),
// as a rebuild from it would: same items, order, names, captions, images, default colour,
// collapsed, and no selected item. Items that a rebuild would make again unchanged are kept
// instead of replaced, so the browser is sent only the rows that went, came or changed; this
// works when `wanted` is the tree with items taken out and others added at the end (what a
// rebuild after a removal or an append gives), and falls back to a full rebuild otherwise.
void ReconcileSecTree(TIWTreeView& tree, const TSecTreeModel& wanted);

// A rebuild of a tree that keeps what it can: the items added are matched, in order, with
// the tree's current items; a current item that is what the rebuild would make at that
// point (same name, images and parent) is kept and reset to a fresh item's look, the others
// go, and added items without a match are appended. Commit frees the items that go, after
// which the tree is exactly what a rebuild gives (ReconcileSecTree's contract), while the
// browser is sent only the rows that went, came or changed. Matching stops at the first
// added item that no remaining current item matches; all later items are appended.
class TReconcilingSink : public TSecTreeSink {
 public:
  explicit TReconcilingSink(TIWTreeView& tree);

  // Starts the rebuild (the refreshes call it first).
  void Clear() override;
  int Count() const override { return static_cast<int>(FParents.size()); }
  const std::string& PlainCaption(int index) const override;
  int Add(int parent, std::string name, TSecItemLook look) override;
  // Over the recording's pool of names, rows are matched by their keys and no name is looked
  // up; a rebuild from scratch (Commit) then takes the recording in as keys.
  void Replay(const TSecTreeRecording& recording) override;
  // Frees the current items nothing matched; clears the tree's selected item, as a rebuild
  // discards it. Call it also when the refresh failed, to keep what it built.
  void Commit();

 private:
  // A current top-level row or item: a made item, or a top-level key (Item nullptr) with its
  // children's keys.
  struct TSlot {
    TIWTreeViewItem* Item;
    std::uint32_t Id;
    std::uint32_t Key;
    std::uint32_t ChildBegin, ChildCount;  // in FSlotChildren
  };
  int AddNamed(int parent, const std::string& name, TSecItemLook look);
  // Keeps top-level row `row` of a recording of such rows (TopKeys), whose adds start at
  // `add`, when the next current slot holds it as the same key with the same children;
  // moves `add` past them then.
  bool KeepSameTopKey(const TSecTreeRecording& recording, size_t row, size_t& add);
  bool Matches(const TSlot& slot, int parent, const std::string& name, TSecItemLook look) const;
  // The key of the row being added: the one Replay knows, else the name's in the pool.
  std::uint32_t KeyOf(const std::string& name, TSecItemLook look) {
    return FKnownKey != kNoKey ? FKnownKey : FMaker.Key(name, look);
  }
  void Reset(TIWTreeViewItem& item, int index, const std::string& name);
  // Puts wanted item `index` in place: the next current item that matches it, or a new one.
  void Place(int index, int parent, const std::string& name, TSecItemLook look);
  // A kept item's children that were never made stay as they are when the rebuild gives the
  // same ones; otherwise they are made and matched one by one.
  void SettleKeptKeys();
  // Where a current item or key stands in FCurrent.
  size_t CurrentSlot(std::uint32_t id) const;
  // The wanted item at `index`, made now when it stands as a top-level key.
  TIWTreeViewItem* WantedItem(int index);

  TIWTreeView& FTree;
  TSecItemMaker& FMaker;
  const std::string FPrefix;
  std::vector<TSlot> FCurrent;  // the made items and top-level keys when the rebuild started, by id
  std::vector<std::uint32_t> FSlotChildren;  // the keys of top-level keys' children
  std::vector<int> FMatch;                   // per current slot: its new position, or -1
  size_t FCursor = 0;
  bool FAppending = false;
  // Per wanted item: the item, or nullptr for one standing as a key (then in FKeys, and a
  // top-level one's id in FIds).
  std::vector<TIWTreeViewItem*> FWanted;
  std::vector<std::uint32_t> FKeys;
  std::vector<std::uint32_t> FIds;
  std::vector<int> FParents;         // per wanted item
  std::vector<TSecItemLook> FLooks;  // per wanted item
  int FKeptParent = -1;              // a kept item or key with children not made, wanted position
  size_t FKeptSlot = 0;              // its slot
  std::vector<int> FKeptChildren;    // the wanted children given for it so far
  // The keys of its children when the rebuild started (the slot's, or its item's).
  const std::uint32_t* FKeptHave = nullptr;
  size_t FKeptHaveCount = 0;
  int FNewTopKey = -1;  // a top-level key just added, wanted position
  static constexpr std::uint32_t kNoKey = 0xffffffffu;
  std::uint32_t FKnownKey = kNoKey;  // the key of the row Replay is adding
  // The recording replayed whole since Clear, over the maker's pool.
  const TSecTreeRecording* FRecording = nullptr;
  // The last parent Matches looked up, and its new position.
  mutable const TIWTreeViewItem* FLastParent = nullptr;
  mutable int FLastParentMatch = -1;
};

class TTreeViewSink : public TSecTreeSink {
 public:
  explicit TTreeViewSink(TIWTreeView& tree) : FTree(tree), FMaker(TSecItemMaker::Of(tree)) {}

  void Clear() override;
  int Count() const override { return FTree.Items().Count(); }
  // Read from the key for an item not made yet, which stays so.
  const std::string& PlainCaption(int index) const override;
  int Add(int parent, std::string name, TSecItemLook look) override;
  // Over the recording's pool of names, its keys go in as they are (top-level rows with their
  // children in one go into an empty tree); otherwise each name is looked up once.
  void Replay(const TSecTreeRecording& recording) override;

 private:
  // `key` stands for `name` with `look` when `keyable`.
  int AddKey(int parent, std::uint32_t key, bool keyable, const std::string& name,
             TSecItemLook look);

  TIWTreeView& FTree;
  TSecItemMaker& FMaker;
  TSecParentCache FParents;
  int FTopKey = -1;        // position of the top-level key added last, while its children follow
  bool FTopsMade = false;  // every top-level row was made for children coming out of order
};
