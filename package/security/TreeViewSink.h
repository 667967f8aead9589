// The security form's trees as the tree builders see them: a TSecTreeSink over a web tree.
//
// Every item is set up the one way the form's trees need: its plain name kept in an object
// attached to the item (handlers read names from there, never from the caption),
// the caption escaped, the item named after the tree and its position, and its icon in all
// three image references for a branch or in the third only for a leaf.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "package/security/SecurityTrees.h"
#include "platform/web/TreeView.h"

// The name an item was made from, attached to it (the item owns it).
class TSecItemName final : public TObject {
 public:
  explicit TSecItemName(std::string name) : Name(std::move(name)) {}
  const std::string Name;
};

// Makes the form's tree items for children added as keys: a key names one of the looks
// below and a name kept once in the maker, so a tree's hundred thousand grants cost a
// number each until someone looks at them.
class TSecItemMaker final : public TIWTreeViewItemMaker {
 public:
  explicit TSecItemMaker(std::string prefix) : FPrefix(std::move(prefix)) {}
  // The maker of the tree's keys, installed on first use.
  static TSecItemMaker& Of(TIWTreeView& tree);
  // The maker the tree has, or nullptr.
  static const TSecItemMaker* Find(const TIWTreeView& tree);

  // False when the look is none a key can name.
  bool Keyable(TSecItemLook look) const { return LookId(look) >= 0; }
  std::uint32_t Key(const std::string& name, TSecItemLook look);
  const std::string& Name(std::uint32_t key) const { return *FNames[key >> 2]; }
  TSecItemLook Look(std::uint32_t key) const;
  void MakeItem(TIWTreeViewItem& item, std::uint32_t key) override;
  // Forgets the names no key in the tree uses any more. REQUIRES: no key is in use.
  void Reset();
  // Called on each item made from a key, once it is set up (the form's marks go on there).
  void SetOnMade(std::function<void(TIWTreeViewItem&)> onMade) { FOnMade = std::move(onMade); }

 private:
  static int LookId(TSecItemLook look);
  std::function<void(TIWTreeViewItem&)> FOnMade;
  const std::string FPrefix;
  std::unordered_map<std::string, std::uint32_t> FIds;
  std::vector<const std::string*> FNames;  // keys of FIds, by id
};

// Adds an item made from `name` under `parent` (nullptr: top level), as a key when it is a
// child; returns its position.
int AppendSecItem(TIWTreeView& tree, TIWTreeViewItem* parent, const std::string& name,
                  TSecItemLook look);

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
  // Frees the current items nothing matched; clears the tree's selected item, as a rebuild
  // discards it. Call it also when the refresh failed, to keep what it built.
  void Commit();

 private:
  bool Matches(const TIWTreeViewItem& item, int parent, const std::string& name,
               TSecItemLook look) const;
  void Reset(TIWTreeViewItem& item, int index, const std::string& name);
  // Puts wanted item `index` in place: the next current item that matches it, or a new one.
  void Place(int index, int parent, const std::string& name, TSecItemLook look);
  // A kept item's children that were never made stay as they are when the rebuild gives the
  // same ones; otherwise they are made and matched one by one.
  void SettleKeptKeys();
  // Where a current item stands in FCurrent.
  size_t CurrentSlot(const TIWTreeViewItem& item) const;

  TIWTreeView& FTree;
  TSecItemMaker& FMaker;
  const std::string FPrefix;
  std::vector<TIWTreeViewItem*> FCurrent;  // the made items when the rebuild started, by id
  std::vector<int> FMatch;                 // per current item: its new position, or -1
  size_t FCursor = 0;
  bool FAppending = false;
  // Per wanted item: the item, or nullptr for a child standing as a key (then in FKeys).
  std::vector<TIWTreeViewItem*> FWanted;
  std::vector<std::uint32_t> FKeys;
  std::vector<int> FParents;         // per wanted item
  std::vector<TSecItemLook> FLooks;  // per wanted item
  int FKeptParent = -1;              // a kept item with children not made, wanted position
  std::vector<int> FKeptChildren;    // the wanted children given for it so far
  // The last parent Matches looked up, and its new position.
  mutable const TIWTreeViewItem* FLastParent = nullptr;
  mutable int FLastParentMatch = -1;
};

class TTreeViewSink : public TSecTreeSink {
 public:
  explicit TTreeViewSink(TIWTreeView& tree) : FTree(tree) {}

  void Clear() override;
  int Count() const override { return FTree.Items().Count(); }
  const std::string& PlainCaption(int index) const override {
    return SecItemName(*FTree.Items().Items(index));
  }
  int Add(int parent, std::string name, TSecItemLook look) override;

 private:
  TIWTreeView& FTree;
  TSecParentCache FParents;
};
