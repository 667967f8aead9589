// TIWTreeView and its items.
//
// The items of a tree form one flat collection in the order of adding (a child added later
// stands after every earlier item); Items(i) is position i in it. Captions are markup: the
// tree writes them into the page as they are, so whoever sets a caption escapes the text
// in it. Freeing an item (delete, Free, Items().Delete) frees its children and takes them all
// out of the collection; the tree's Selected() never refers to a freed item.
//
// The page holds the children of expanded items only. Expanding an item whose children the
// browser has not got asks the server for them (a light event: no handler, no OnRender);
// collapsing happens in the browser, and the expanded items come back with every event. Each
// item remembers what of it changed since the last answer, so an event's answer carries only
// the changed rows, new items and removals the browser can show, never the whole tree (unless
// it was cleared); an item inside a branch the browser has not loaded shows its state as it
// is when the branch is opened.
//
// Items may also be added as keys (TIWTreeViewItems::AddDeferred): they take their
// positions at once, but an item is made for them (by the tree's TIWTreeViewItemMaker) only
// when something asks for one: Items(i), Child(i), FindById, the page showing their row, or
// the browser opening their branch. A top-level key may have keys as children. A tree of a
// hundred thousand rows then holds only the rows anyone has looked at.
//
// Images: an item that has children shows ImageFileName while collapsed and
// ExpandedImageFileName while expanded; an item without children shows LeafImageFileName.
// When the reference for the situation is empty, the first non-empty one of the three is
// shown.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/web/Control.h"
#include "platform/web/TreeKeyList.h"

class TIWTreeView;
class TIWTreeViewItems;
class TIWTreeViewItem;

// Sets up an item made for a child added as a key; the item already stands at its
// position, under its parent.
class TIWTreeViewItemMaker {
 public:
  virtual ~TIWTreeViewItemMaker() = default;
  virtual void MakeItem(TIWTreeViewItem& item, std::uint32_t key) = 0;
  // The caption MakeItem gives a top-level item made from `key`, for type-ahead and finding
  // without making rows (when KnowsCaptions).
  virtual const std::string* KeyCaption(std::uint32_t /*key*/) const { return nullptr; }
  // Whether KeyCaption tells every key's caption.
  virtual bool KnowsCaptions() const { return false; }
};

class TIWTreeViewItem : public TPersistent, private detail::TChangeSink {
 public:
  // Leaves the collection after freeing the item's children.
  ~TIWTreeViewItem() override;
  void Free() { delete this; }

  // Markup, written into the page unchanged.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  TIWTreeViewItem* Parent() const { return FParent; }
  TIWTreeView* TreeView() const;
  // Made on first change: most items keep the tree's font.
  TIWFont& Font();
  const TIWFont& Font() const;
  const std::string& ImageFileName() const { return *FImages[0]; }
  void SetImageFileName(const std::string& url) { SetImage(0, url); }
  const std::string& ExpandedImageFileName() const { return *FImages[1]; }
  void SetExpandedImageFileName(const std::string& url) { SetImage(1, url); }
  const std::string& LeafImageFileName() const { return *FImages[2]; }
  void SetLeafImageFileName(const std::string& url) { SetImage(2, url); }
  // The attached object. SetData hands it to the item, which frees it with itself;
  // SetDataRef attaches an object the item does not own.
  TObject* Data() const { return FData; }
  void SetData(std::unique_ptr<TObject> data);
  void SetDataRef(TObject* data);
  int Tag() const { return FTag; }
  void SetTag(int tag) { FTag = tag; }
  bool Expanded() const;
  void SetExpanded(bool expanded);
  // Position in the tree's flat collection.
  int Index() const;
  int ChildCount() const;
  bool HasChildren() const { return !FChildren.empty() || FBlock != 0; }
  // Makes the children added as keys first.
  TIWTreeViewItem* Child(int index) const;
  // Children added as keys and not made yet.
  bool HasDeferredChildren() const { return FBlock != 0; }
  // The item's id in the page; stays for the item's life and is never reused in its tree.
  std::uint32_t Id() const { return FId; }

 private:
  friend class TIWTreeViewItems;
  friend class TIWTreeView;
  TIWTreeViewItem(TIWTreeViewItems& owner, TIWTreeViewItem* parent, std::uint32_t id);
  void Changed() override;
  void SetImage(int which, const std::string& url);

  TIWTreeViewItems& FOwner;
  TIWTreeViewItem* FParent;
  std::vector<TIWTreeViewItem*> FChildren;  // owned through the collection
  std::string FCaption;
  std::string FName;
  // In the tree's pool of image URLs: a tree has a hundred thousand items and three images.
  const std::string* FImages[3];
  std::unique_ptr<TIWFont> FFont;
  TObject* FData = nullptr;
  bool FOwnsData = false;
  bool FDestroying = false;
  mutable bool FSent = false;      // the browser has the item
  mutable bool FHasGroup = false;  // the browser has the item's child list element
  std::uint8_t FChanges = 0;       // what changed since the last answer (TIWTreeView bits)
  int FTag = 0;
  std::uint32_t FId;
  std::uint32_t FBlock = 0;  // the first id of its children not made yet; 0: none
};

class TIWTreeViewItems : public TPersistent {
 public:
  explicit TIWTreeViewItems(TIWTreeView& tree) : FTree(tree) {}
  ~TIWTreeViewItems() override;

  // A new item at the end of the collection, under `parent` (nullptr: top level).
  // REQUIRES: parent, when given, is an item of this collection.
  TIWTreeViewItem* Add(TIWTreeViewItem* parent = nullptr);
  // A new item at the end of the collection, under `parent` (nullptr: top level), whose
  // item the tree's maker makes from `key` when it is first asked for. Top-level keys, and
  // children added in a row with nothing added in between, cost a key each until then;
  // otherwise the item is made at once. REQUIRES: the tree has a maker.
  void AddDeferred(TIWTreeViewItem* parent, std::uint32_t key);
  // A new child key at the end of the collection, under the top-level key added last.
  // REQUIRES: LastIsTopKey().
  void AddDeferredChild(std::uint32_t key);
  // Top-level keys in one go, key j followed by its children's keys childKeys[childEnds[j-1]
  // .. childEnds[j]) (from 0 for the first): what AddDeferred(nullptr, key) and
  // AddDeferredChild give one by one, without their cost per key. REQUIRES: the tree has a
  // maker; childEnds ascending, one per key, the last childKeys.size().
  void AddDeferredTops(std::vector<std::uint32_t> keys, std::vector<std::uint32_t> childEnds,
                       std::vector<std::uint32_t> childKeys);
  // AddDeferredTops from arrays shared with other trees, which the tree reads and never writes: a
  // run of keys it changes is copied first. Trees of many forms showing one recorded tree
  // then hold its keys once.
  using TSharedKeys = std::shared_ptr<const std::vector<std::uint32_t>>;
  void ShareDeferredTops(const TSharedKeys& keys, const TSharedKeys& childEnds,
                         const TSharedKeys& childKeys);
  // Child keys under `parent` in one go: what AddDeferred(parent, key) gives one by one.
  void AddDeferredChildren(TIWTreeViewItem* parent, const std::uint32_t* keys, size_t count);
  // The same for keys [begin, end) of an array shared with other trees (see ShareDeferredTops).
  void ShareDeferredChildren(TIWTreeViewItem* parent, const TSharedKeys& keys, size_t begin,
                             size_t end);
  // Whether the last item added is a top-level key or a child key under it.
  bool LastIsTopKey() const;
  // The id the next item or key added gets.
  std::uint32_t NextId() const { return FNextId; }
  // Takes away a top-level key not made yet (and its children) by its id; false when the id
  // names no such key.
  bool DropTopKey(std::uint32_t id);
  // Makes every top-level item (for code that reads them all).
  void MakeTopItems() const;
  // Whether AddDeferred under `parent` would keep the child as a key now.
  bool CanDefer(const TIWTreeViewItem& parent) const;
  // Takes away the item's children not made yet (for a rebuild that makes others).
  void DropDeferred(TIWTreeViewItem* parent);
  // The keys of the item's children not made yet (empty when there are none).
  std::span<const std::uint32_t> DeferredKeys(const TIWTreeViewItem& parent) const;
  // Makes the item's children added as keys.
  void MakeChildren(const TIWTreeViewItem& parent) const;
  int Count() const { return static_cast<int>(FItems.size()) + FDeferred; }
  // Raises EListError "List index out of bounds (N)". Makes the item when it was added as a key.
  TIWTreeViewItem* Items(int index) const;
  // The key of the item at the position when it is not made yet (making nothing); false
  // for a made item. Raises EListError as Items does.
  bool KeyAt(int index, std::uint32_t& key) const;
  // The items made so far, in position order: walking them makes nothing.
  int MadeCount() const { return static_cast<int>(FItems.size()); }
  TIWTreeViewItem* Made(int slot) const { return FItems[static_cast<size_t>(slot)]; }
  // Walks the collection in position order without making anything: made(item) for an
  // item, deferred(parent, firstId, keys) for a run of children not made yet (the child at
  // offset k will have id firstId + k), topKey(id, key, childKeys) for a top-level key (its
  // children have ids id + 1, ...). Any returning false stops the walk.
  using TTopKeyVisit = std::function<bool(std::uint32_t id, std::uint32_t key,
                                          const std::uint32_t* childKeys, size_t children)>;
  void Walk(const std::function<bool(TIWTreeViewItem& item)>& made,
            const std::function<bool(TIWTreeViewItem& parent, std::uint32_t firstId,
                                     std::span<const std::uint32_t> keys)>& deferred,
            const TTopKeyVisit& topKey) const;
  TIWTreeViewItem* operator[](int index) const { return Items(index); }
  void Delete(int index) { delete Items(index); }
  // Frees every item.
  void Clear();
  // -1 when the item is not in this collection.
  int IndexOf(const TIWTreeViewItem* item) const;
  TIWTreeViewItem* FindById(std::uint32_t id) const;
  // The item with the id if it is made; makes nothing.
  TIWTreeViewItem* FindMade(std::uint32_t id) const;
  TIWTreeView& TreeView() const { return FTree; }

 private:
  friend class TIWTreeViewItem;
  friend class TIWTreeView;
  // A run of keys: ids FirstId, FirstId + 1, ... are theirs. Ids are handed out in position
  // order, so made items and runs interleave by id. A run of children has a parent; a run of
  // top-level keys has none, and each of its keys may have keys as children, standing right
  // after it.
  struct TBlock {
    TIWTreeViewItem* Parent;
    std::uint32_t FirstId;
    TTreeKeyList Keys;
    // Top-level run: children of keys 0..j, plus ChildBase (a stretch of a shared array
    // keeps the ends it had there).
    TTreeKeyList ChildEnds;
    TTreeKeyList ChildKeys;  // top-level run: their keys, in order
    std::uint32_t ChildBase = 0;
    std::uint32_t Size() const {
      return static_cast<std::uint32_t>(Keys.size() + ChildKeys.size());
    }
    std::uint32_t ChildEnd(size_t j) const { return ChildEnds[j] - ChildBase; }
    std::uint32_t ChildStart(size_t j) const { return j == 0 ? 0 : ChildEnd(j - 1); }
    // Offset of top-level key j from FirstId.
    std::uint32_t EntryOffset(size_t j) const {
      return static_cast<std::uint32_t>(j) + ChildStart(j);
    }
    // The top-level key whose own id or one of whose children's is FirstId + offset.
    size_t EntryAt(std::uint32_t offset) const;
  };
  // Calls f(item, id, key) for each top-level row in position order, item nullptr for one
  // not made yet, until f returns false. Makes nothing.
  template <class F>
  void ForEachTop(F&& f) const;
  // The id of the item at the position, and the item when it is made.
  std::uint32_t IdAt(int index, TIWTreeViewItem*& made) const;
  // The run whose id range holds `id`, or FBlocks.end().
  std::vector<TBlock>::iterator BlockOf(std::uint32_t id) const;
  // Children added as keys standing before the id.
  int DeferredBefore(std::uint32_t id) const;
  void FreshenStarts() const;  // FBlockStarts from the runs, when stale
  void MakeBlock(std::vector<TBlock>::iterator block) const;
  // Makes top-level keys [j0, j1) of a top-level run; their children stay keys.
  void MakeEntries(std::vector<TBlock>::iterator block, size_t j0, size_t j1) const;
  // Makes the top-level items of the ids (sorted here).
  void MakeTops(std::vector<std::uint32_t>& ids) const;
  // AddDeferredChildren, sharing `shared` (keys [begin, begin + count) of it) when the keys
  // start a run of their own.
  void AddChildRun(TIWTreeViewItem* parent, const std::uint32_t* keys, size_t count,
                   const TSharedKeys* shared, size_t begin);
  // Takes keys [from, end) off a top-level run, as a run of their own.
  static TBlock SplitOff(TBlock& run, size_t from);
  // The item set up by the maker, with nothing marked as a change.
  void SetUp(TIWTreeViewItem& item, std::uint32_t key) const;
  void EraseBlock(std::vector<TBlock>::iterator block) const;

  TIWTreeView& FTree;
  // Making items for keys changes nothing anyone can see, so a const look-up may do it.
  mutable std::vector<TIWTreeViewItem*> FItems;  // owned; ids ascending
  mutable std::vector<TBlock> FBlocks;           // ids ascending
  mutable std::vector<int> FBlockStarts;         // keys before each run; rebuilt when stale
  mutable bool FStartsStale = false;
  mutable int FDeferred = 0;  // keys in all runs
  std::uint32_t FNextId = 1;
  // Counts changes of which top-level rows stand where (adds, removals, keys made or not).
  std::uint64_t FTopVersion = 0;
  bool FClearing = false;
};

using TIWTreeViewItemClick = std::function<void(TObject* Sender, TIWTreeViewItem* Item)>;

class TIWTreeView : public TIWControl {
 public:
  explicit TIWTreeView(TComponent* owner);
  ~TIWTreeView() override;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TIWTreeViewItems& Items() { return *FItems; }
  const TIWTreeViewItems& Items() const { return *FItems; }
  // The tree's current item, set by the application (usually in OnTreeItemClick); cleared
  // when that item is freed.
  TIWTreeViewItem* Selected() const { return FSelected; }
  void SetSelected(TIWTreeViewItem* item);
  // The name of the selected item as the application keeps it; not changed by freeing.
  const std::string& SelectedName() const { return FSelectedName; }
  void SetSelectedName(const std::string& name) { FSelectedName = name; }
  // Makes the items of children added as keys; the tree owns it.
  TIWTreeViewItemMaker* ItemMaker() const { return FMaker.get(); }
  void SetItemMaker(std::unique_ptr<TIWTreeViewItemMaker> maker) { FMaker = std::move(maker); }
  // Raised when an item is clicked (or chosen with Enter or Space) in the browser.
  const TIWTreeViewItemClick& OnTreeItemClick() const { return FOnTreeItemClick; }
  void SetOnTreeItemClick(TIWTreeViewItemClick handler) { FOnTreeItemClick = std::move(handler); }

  bool UseItemImages() const { return FUseItemImages; }
  void SetUseItemImages(bool on) { FUseItemImages = on; }
  bool UseFrame() const { return FUseFrame; }
  void SetUseFrame(bool on) { FUseFrame = on; }
  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool on) { FAutoIndent = on; }
  // Expanding asks the server for the children it has not sent yet whatever this says; kept
  // for form files that set it.
  bool DoServerSidePlusMinus() const { return false; }
  void SetDoServerSidePlusMinus(bool) {}
  int ImageWidth() const { return FImageWidth; }
  void SetImageWidth(int w) { FImageWidth = w; }
  int ImageHeight() const { return FImageHeight; }
  void SetImageHeight(int h) { FImageHeight = h; }

  // How many top-level rows the page starts with (0: all of them). The browser holds any set
  // of runs of the top-level rows; each stretch between them (and the rest after the last)
  // stands as an empty block of its height, so the scroll bar shows the whole length. Rows
  // come in as the box scrolls onto a block, a key moves onto one, or an item in one is
  // selected (with a few rows around it, not those before it). Every item is the tree's all
  // the same: positions, indexes and handlers see no difference.
  int WindowRows() const { return FWindowRows; }
  void SetWindowRows(int rows) { FWindowRows = rows < 0 ? 0 : rows; }

  // Which top-level items are shown (with what is below them); empty: all. Positions and
  // indexes stay those of the whole tree. Call RefilterItems after what the filter decides
  // on has changed; setting a filter does that itself.
  // `keys` decides for top-level rows not made yet, from their keys, as `filter` would for
  // the items made from them; without it such rows are made to be asked.
  using TItemFilter = std::function<bool(const TIWTreeViewItem& item)>;
  using TKeyFilter = std::function<bool(std::uint32_t key)>;
  void SetItemFilter(TItemFilter filter, TKeyFilter keys = {});
  void RefilterItems();
  bool Filtered() const { return static_cast<bool>(FFilter); }
  // Type-ahead beyond the rows the browser has: asks for the rows around the first shown
  // top-level item from shown position `from` on (going round) whose caption's text starts
  // with `prefix` (lower case; ASCII letters compare folded). False when none does.
  bool Seek(int from, std::string_view prefix);
  // Whether the item's top-level ancestor (or the item itself) passes the filter.
  bool ItemShown(const TIWTreeViewItem& item) const;
  // Top-level items the filter lets through, and all of them.
  int ShownTopCount() const;
  int TopCount() const;

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;
  bool PostsValue() const override { return true; }
  void ApplyValue(const std::vector<std::string>& values) override;
  bool HandleEvent(std::string_view kind, std::string_view arg) override;
  bool IsLightEvent(std::string_view kind) const override;
  bool RenderChanges(std::string& out) override;
  void Sent() override;

 private:
  friend class TIWTreeViewItem;
  friend class TIWTreeViewItems;
  enum : std::uint8_t { kRow = 1, kNew = 2, kReplace = 4 };

  void Mark(TIWTreeViewItem* item, std::uint8_t change);
  void Forget(TIWTreeViewItem* item, bool removedFromPage);
  // Marks an expanded item the browser has without its children to be sent again with them.
  void NeedChildren(TIWTreeViewItem* item);
  // Records the item and everything below it as gone from the browser.
  static void Unsend(const TIWTreeViewItem& item);
  const std::string& ShownImage(const TIWTreeViewItem& item) const;
  // The images the tree's element names for the top-level and the other rows that show them
  // ("" for none).
  struct TCommonImages {
    const std::string* Top;
    const std::string* Nested;
  };
  TCommonImages CommonImages() const;
  // prefix: the tree's HTMLName() and "-", which item element ids start with.
  void RenderItem(const TIWTreeViewItem& item, const std::string& prefix,
                  const TCommonImages& common, std::string& out) const;
  void RenderRow(const TIWTreeViewItem& item, const TCommonImages& common, std::string& out) const;
  bool IsExpanded(std::uint32_t id) const;
  bool TopShown(const TIWTreeViewItem& top) const { return !FFilter || FFilter(top); }
  // The same for a top-level row that may not be made yet. REQUIRES: CanFilterKeys() when
  // item is nullptr and the tree is filtered.
  bool TopShown(const TIWTreeViewItem* item, std::uint32_t key) const;
  // The caption of a top-level row, made or not (nullptr: the maker cannot tell).
  const std::string* TopCaption(const TIWTreeViewItem* item, std::uint32_t key) const;
  // Shown top-level rows before the top-level item.
  int ShownPosition(const TIWTreeViewItem& top) const;
  // Whether the filter can be asked of keys; when not, every top-level item is made first.
  bool CanFilterKeys() const;
  // Whether the top-level row, made or not, was added since the last answer.
  bool IsNewTop(const TIWTreeViewItem* item, std::uint32_t id) const;
  // Runs of shown top-level positions the browser is to have (half-open), beside those it
  // has: the first window on a fresh list, what it asked for, a highlight just given.
  struct TRange {
    int From, To;
  };
  std::vector<TRange> WantedRanges(bool fresh) const;
  static bool InRanges(const std::vector<TRange>& ranges, int pos);
  // Whether the browser has every shown top-level row of the range (and it holds one).
  bool AllSent(TRange range) const;
  // Whether an answer may leave the top-level rows alone: nothing asked, come or gone.
  bool TopRowsSettled() const;
  // Whether the rows a highlight just given asks for (WantedRanges) are all in the browser.
  bool SelectionInPage() const;
  // The block standing for the top-level rows after the last one sent.
  void RenderMore(int remaining, bool withCount, std::string& out) const;
  // A block in the list standing for `count` top-level rows the browser lacks, before the
  // row of the item `beforeId`.
  void RenderGap(std::uint32_t beforeId, int count, std::string& out) const;

  // The one copy of each image URL its items name (declared before the items: it outlives
  // them). Nodes of a set never move, so items keep pointers into it.
  std::set<std::string, std::less<>> FImagePool;
  const std::string* InternImage(const std::string& url);
  std::unique_ptr<TIWTreeViewItemMaker> FMaker;  // before the items: they may call it going
  std::unique_ptr<TIWTreeViewItems> FItems;
  mutable bool FMaking =
      false;  // items being made for keys: nothing to mark, the browser lacks them
  TIWTreeViewItem* FSelected = nullptr;
  std::string FSelectedName;
  TIWTreeViewItemClick FOnTreeItemClick;
  std::vector<TIWTreeViewItem*> FPending;  // items with changes, in the order they changed
  std::vector<std::uint32_t> FRemoved;     // ids of freed items the browser still shows
  std::vector<std::uint32_t> FExpanded;    // sorted ids of expanded items
  bool FCleared = false;                   // the browser's items are all gone
  TItemFilter FFilter;
  TKeyFilter FKeyFilter;
  int FWindowRows = 100;
  TRange FAsked{0, 0};               // shown top-level rows the browser asked for
  bool FMoreAsked = false;           // since the last answer
  bool FRevealSelected = false;      // the selection changed since the last answer
  std::uint32_t FShownSelected = 0;  // the selected item's id as the last answer showed it
  mutable int FSentRemaining = -1;   // the count the browser's block after the list stands for
  // The blocks the browser has in the list: the id of the row after each, and its count.
  mutable std::map<std::uint32_t, int> FGaps;
  mutable std::uint64_t FTopCounted = 0;  // FTopVersion when the top-level rows were last laid out
  std::uint32_t FSentNextId = 1;          // the collection's next id at the last answer
  bool FUseItemImages = true;
  bool FUseFrame = false;
  bool FAutoIndent = true;
  int FImageWidth = 16;
  int FImageHeight = 16;
};
