#include "platform/web/TreeView.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>

#include "platform/rtl/TypeInfo.h"
#include "platform/web/detail/Renderer.h"

namespace {

bool ParseId(std::string_view s, std::uint32_t& id) {
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
  return ec == std::errc() && p == s.data() + s.size();
}

bool IdLess(const TIWTreeViewItem* item, std::uint32_t id) {
  return item->Id() < id;
}

const std::string& NoImage() {
  static const std::string none;
  return none;
}

}  // namespace

// ---- TIWTreeViewItem

TIWTreeViewItem::TIWTreeViewItem(TIWTreeViewItems& owner, TIWTreeViewItem* parent, std::uint32_t id)
    : FOwner(owner), FParent(parent), FId(id) {
  for (const std::string*& image : FImages) image = &NoImage();
}

TIWTreeViewItem::~TIWTreeViewItem() {
  FDestroying = true;
  // Children first, last first; they see this item going and leave its list alone.
  for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it) delete *it;
  FChildren.clear();
  if (FOwnsData) delete FData;
  if (FOwner.FClearing) return;
  if (FBlock != 0) FOwner.EraseBlock(FOwner.BlockOf(FBlock));
  const bool parentGoes = FParent && FParent->FDestroying;
  if (FParent && !parentGoes) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    if (!FParent->HasChildren()) FOwner.FTree.Mark(FParent, TIWTreeView::kRow);
  }
  FOwner.FTree.Forget(this, FSent && !parentGoes);
  if (!FParent) ++FOwner.FTopVersion;
  auto& items = FOwner.FItems;
  auto it = std::lower_bound(items.begin(), items.end(), FId, IdLess);
  if (it != items.end() && *it == this) items.erase(it);
}

TIWTreeView* TIWTreeViewItem::TreeView() const {
  return &FOwner.FTree;
}

TIWFont& TIWTreeViewItem::Font() {
  if (!FFont) FFont = std::make_unique<TIWFont>(static_cast<detail::TChangeSink*>(this));
  return *FFont;
}

const TIWFont& TIWTreeViewItem::Font() const {
  static const TIWFont plain;
  return FFont ? *FFont : plain;
}

void TIWTreeViewItem::Changed() {
  FOwner.FTree.Mark(this, TIWTreeView::kRow);
}

void TIWTreeViewItem::SetCaption(const std::string& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  Changed();
}

void TIWTreeViewItem::SetImage(int which, const std::string& url) {
  if (url == *FImages[which]) return;
  FImages[which] = FOwner.FTree.InternImage(url);
  Changed();
}

void TIWTreeViewItem::SetData(std::unique_ptr<TObject> data) {
  if (FOwnsData) delete FData;
  FData = data.release();
  FOwnsData = true;
}

void TIWTreeViewItem::SetDataRef(TObject* data) {
  if (FOwnsData) delete FData;
  FData = data;
  FOwnsData = false;
}

bool TIWTreeViewItem::Expanded() const {
  return FOwner.FTree.IsExpanded(FId);
}

void TIWTreeViewItem::SetExpanded(bool expanded) {
  auto& set = FOwner.FTree.FExpanded;
  auto it = std::lower_bound(set.begin(), set.end(), FId);
  const bool now = it != set.end() && *it == FId;
  if (now == expanded) return;
  if (expanded)
    set.insert(it, FId);
  else
    set.erase(it);
  Changed();
  FOwner.FTree.NeedChildren(this);
}

int TIWTreeViewItem::Index() const {
  return FOwner.IndexOf(this);
}

int TIWTreeViewItem::ChildCount() const {
  return static_cast<int>(FChildren.size() + FOwner.DeferredKeys(*this).size());
}

TIWTreeViewItem* TIWTreeViewItem::Child(int index) const {
  if (FBlock != 0) FOwner.MakeChildren(*this);
  return FChildren.at(static_cast<size_t>(index));
}

// ---- TIWTreeViewItems

TIWTreeViewItems::~TIWTreeViewItems() {
  Clear();
}

TIWTreeViewItem* TIWTreeViewItems::Add(TIWTreeViewItem* parent) {
  if (parent && &parent->FOwner != this)
    throw EListError("TIWTreeViewItems.Add: the parent belongs to another tree");
  auto* item = new TIWTreeViewItem(*this, parent, FNextId++);
  FItems.push_back(item);
  if (!parent) ++FTopVersion;
  FTree.Mark(item, TIWTreeView::kNew);
  if (parent) {
    parent->FChildren.push_back(item);
    // A collapsed parent's children stay out of the page until it is expanded; an expanded
    // one whose browser has no child list yet is sent again with it.
    if (parent->FChildren.size() == 1) FTree.Mark(parent, TIWTreeView::kRow);
    FTree.NeedChildren(parent);
  }
  return item;
}

bool TIWTreeViewItems::CanDefer(const TIWTreeViewItem& parent) const {
  if (parent.FChildren.empty() && parent.FBlock == 0) return true;
  if (FBlocks.empty()) return false;
  const TBlock& last = FBlocks.back();
  return last.Parent == &parent && last.FirstId + last.Keys.size() == FNextId;
}

size_t TIWTreeViewItems::TBlock::EntryAt(std::uint32_t offset) const {
  // The last key whose own offset is at or before `offset`.
  size_t lo = 0, hi = Keys.size();
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (EntryOffset(mid) <= offset)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

bool TIWTreeViewItems::LastIsTopKey() const {
  if (FBlocks.empty()) return false;
  const TBlock& last = FBlocks.back();
  return !last.Parent && last.FirstId + last.Size() == FNextId;
}

void TIWTreeViewItems::AddDeferredChild(std::uint32_t key) {
  if (!LastIsTopKey())
    throw EListError("TIWTreeViewItems.AddDeferredChild: the last item added is no top-level key");
  TBlock& last = FBlocks.back();
  last.ChildKeys.push_back(key);
  last.ChildEnds.AddToBack(1);
  ++FNextId;
  ++FDeferred;
  if (!FStartsStale) ++FBlockStarts.back();
}

void TIWTreeViewItems::AddDeferred(TIWTreeViewItem* parent, std::uint32_t key) {
  if (parent && &parent->FOwner != this)
    throw EListError("TIWTreeViewItems.AddDeferred: the parent belongs to another tree");
  TIWTreeViewItemMaker* maker = FTree.ItemMaker();
  if (!maker) throw EListError("TIWTreeViewItems.AddDeferred: the tree has no item maker");
  if (!parent && !FTree.CanFilterKeys()) {
    // A filter that cannot be asked of keys is asked of items.
    SetUp(*Add(nullptr), key);
    return;
  }
  if (!parent) {
    ++FTopVersion;
    if (LastIsTopKey()) {
      TBlock& last = FBlocks.back();
      last.Keys.push_back(key);
      last.ChildEnds.push_back(last.ChildEnds.back());
      ++FNextId;
      ++FDeferred;
      if (!FStartsStale) ++FBlockStarts.back();
      return;
    }
    FBlocks.push_back({nullptr, FNextId++, {key}, {0}, {}});
    ++FDeferred;
    if (FBlocks.size() == 1) {
      FBlockStarts.assign(1, 0);
      FStartsStale = false;
    }
    if (!FStartsStale) FBlockStarts.push_back(FBlockStarts.back() + 1);
    return;
  }
  if (!FBlocks.empty()) {
    TBlock& last = FBlocks.back();
    if (last.Parent == parent && last.FirstId + last.Keys.size() == FNextId) {
      last.Keys.push_back(key);
      ++FNextId;
      ++FDeferred;
      // Adding at the end moves no run's start: a build asks for positions between adds.
      if (!FStartsStale) ++FBlockStarts.back();
      return;
    }
  }
  if (parent->FChildren.empty() && parent->FBlock == 0) {
    parent->FBlock = FNextId;
    FBlocks.push_back({parent, FNextId++, {key}, {}, {}});
    ++FDeferred;
    // A child list the browser holds gets these with the item sent again: they are made
    // then, and none of them is marked as a change of its own.
    if (parent->FHasGroup) FTree.Mark(parent, TIWTreeView::kReplace);
    if (FBlocks.size() == 1) {
      FBlockStarts.assign(1, 0);
      FStartsStale = false;
    }
    if (!FStartsStale) FBlockStarts.push_back(FBlockStarts.back() + 1);
    FTree.Mark(parent, TIWTreeView::kRow);
    FTree.NeedChildren(parent);
    return;
  }
  // Not the last run: the item stands at the end now, so it is made now.
  maker->MakeItem(*Add(parent), key);
}

void TIWTreeViewItems::AddDeferredTops(std::vector<std::uint32_t> keys,
                                       std::vector<std::uint32_t> childEnds,
                                       std::vector<std::uint32_t> childKeys) {
  if (keys.size() != childEnds.size() ||
      (!childEnds.empty() && childEnds.back() != childKeys.size()))
    throw EListError("TIWTreeViewItems.AddDeferredTops: the children do not match the keys");
  if (keys.empty()) return;
  if (!FTree.ItemMaker())
    throw EListError("TIWTreeViewItems.AddDeferred: the tree has no item maker");
  if (!FTree.CanFilterKeys()) {
    // Top-level rows are made at once: their children follow as keys under each.
    for (size_t j = 0, c = 0; j < keys.size(); ++j) {
      AddDeferred(nullptr, keys[j]);
      TIWTreeViewItem* top = FItems.back();
      for (; c < childEnds[j]; ++c) AddDeferred(top, childKeys[c]);
    }
    return;
  }
  const auto added = static_cast<std::uint32_t>(keys.size() + childKeys.size());
  ++FTopVersion;
  if (LastIsTopKey()) {
    TBlock& last = FBlocks.back();
    const std::uint32_t before = last.ChildEnds.back();
    last.Keys.append(keys.data(), keys.data() + keys.size());
    for (std::uint32_t end : childEnds) last.ChildEnds.push_back(before + end);
    last.ChildKeys.append(childKeys.data(), childKeys.data() + childKeys.size());
  } else {
    FBlocks.push_back({nullptr, FNextId, TTreeKeyList(std::move(keys)),
                       TTreeKeyList(std::move(childEnds)), TTreeKeyList(std::move(childKeys))});
    if (FBlocks.size() == 1) {
      FBlockStarts.assign(1, 0);
      FStartsStale = false;
    }
    if (!FStartsStale) FBlockStarts.push_back(FBlockStarts.back());
  }
  FNextId += added;
  FDeferred += static_cast<int>(added);
  if (!FStartsStale) FBlockStarts.back() += static_cast<int>(added);
}

void TIWTreeViewItems::ShareDeferredTops(const TSharedKeys& keys, const TSharedKeys& childEnds,
                                         const TSharedKeys& childKeys) {
  if (!keys || !childEnds || !childKeys || keys->size() != childEnds->size() ||
      (!childEnds->empty() && childEnds->back() != childKeys->size()))
    throw EListError("TIWTreeViewItems.AddDeferredTops: the children do not match the keys");
  if (keys->empty()) return;
  if (!FTree.ItemMaker())
    throw EListError("TIWTreeViewItems.AddDeferred: the tree has no item maker");
  if (!FTree.CanFilterKeys() || LastIsTopKey()) {
    // Made at once, or going on with a run of this tree's own: nothing to share.
    AddDeferredTops(*keys, *childEnds, *childKeys);
    return;
  }
  const auto added = static_cast<std::uint32_t>(keys->size() + childKeys->size());
  ++FTopVersion;
  FBlocks.push_back({nullptr, FNextId, TTreeKeyList(keys, 0, keys->size()),
                     TTreeKeyList(childEnds, 0, childEnds->size()),
                     TTreeKeyList(childKeys, 0, childKeys->size())});
  if (FBlocks.size() == 1) {
    FBlockStarts.assign(1, 0);
    FStartsStale = false;
  }
  if (!FStartsStale) FBlockStarts.push_back(FBlockStarts.back() + static_cast<int>(added));
  FNextId += added;
  FDeferred += static_cast<int>(added);
}

void TIWTreeViewItems::AddDeferredChildren(TIWTreeViewItem* parent, const std::uint32_t* keys,
                                           size_t count) {
  AddChildRun(parent, keys, count, nullptr, 0);
}

void TIWTreeViewItems::ShareDeferredChildren(TIWTreeViewItem* parent, const TSharedKeys& keys,
                                             size_t begin, size_t end) {
  if (!keys || begin > end || end > keys->size())
    throw EListError("TIWTreeViewItems.ShareDeferredChildren: no such keys");
  AddChildRun(parent, keys->data() + begin, end - begin, &keys, begin);
}

void TIWTreeViewItems::AddChildRun(TIWTreeViewItem* parent, const std::uint32_t* keys, size_t count,
                                   const TSharedKeys* shared, size_t begin) {
  if (!parent) throw EListError("TIWTreeViewItems.AddDeferredChildren: no parent given");
  if (count == 0) return;
  // The first one checks, marks and starts (or goes on with) the parent's run of keys.
  AddDeferred(parent, keys[0]);
  if (FBlocks.empty() || FBlocks.back().Parent != parent ||
      FBlocks.back().FirstId + FBlocks.back().Keys.size() != FNextId) {
    for (size_t k = 1; k < count; ++k) AddDeferred(parent, keys[k]);
    return;
  }
  TBlock& last = FBlocks.back();
  if (shared && last.Keys.size() == 1)
    last.Keys = TTreeKeyList(*shared, begin, begin + count);  // a run of its own: shared whole
  else
    last.Keys.append(keys + 1, keys + count);
  const auto more = static_cast<std::uint32_t>(count - 1);
  FNextId += more;
  FDeferred += static_cast<int>(more);
  if (!FStartsStale) FBlockStarts.back() += static_cast<int>(more);
}

void TIWTreeViewItems::DropDeferred(TIWTreeViewItem* parent) {
  if (!parent || parent->FBlock == 0) return;
  EraseBlock(BlockOf(parent->FBlock));
  if (!parent->HasChildren()) FTree.Mark(parent, TIWTreeView::kRow);
}

std::span<const std::uint32_t> TIWTreeViewItems::DeferredKeys(const TIWTreeViewItem& parent) const {
  if (parent.FBlock == 0) return {};
  const TTreeKeyList& keys = BlockOf(parent.FBlock)->Keys;
  return {keys.data(), keys.size()};
}

void TIWTreeViewItems::MakeChildren(const TIWTreeViewItem& parent) const {
  if (parent.FBlock != 0) MakeBlock(BlockOf(parent.FBlock));
}

std::vector<TIWTreeViewItems::TBlock>::iterator TIWTreeViewItems::BlockOf(std::uint32_t id) const {
  auto it = std::upper_bound(FBlocks.begin(), FBlocks.end(), id,
                             [](std::uint32_t v, const TBlock& b) { return v < b.FirstId; });
  if (it == FBlocks.begin()) return FBlocks.end();
  --it;
  return id - it->FirstId < it->Size() ? it : FBlocks.end();
}

void TIWTreeViewItems::FreshenStarts() const {
  if (!FStartsStale) return;
  FBlockStarts.resize(FBlocks.size() + 1);
  int n = 0;
  for (size_t b = 0; b < FBlocks.size(); ++b) {
    FBlockStarts[b] = n;
    n += static_cast<int>(FBlocks[b].Size());
  }
  FBlockStarts[FBlocks.size()] = n;
  FStartsStale = false;
}

int TIWTreeViewItems::DeferredBefore(std::uint32_t id) const {
  if (FBlocks.empty()) return 0;
  FreshenStarts();
  auto it = std::lower_bound(FBlocks.begin(), FBlocks.end(), id,
                             [](const TBlock& b, std::uint32_t v) { return b.FirstId < v; });
  return FBlockStarts[static_cast<size_t>(it - FBlocks.begin())];
}

void TIWTreeViewItems::EraseBlock(std::vector<TBlock>::iterator block) const {
  if (block == FBlocks.end()) return;
  if (block->Parent)
    block->Parent->FBlock = 0;
  else
    ++const_cast<TIWTreeViewItems*>(this)->FTopVersion;
  FDeferred -= static_cast<int>(block->Size());
  FBlocks.erase(block);
  FStartsStale = true;
}

void TIWTreeViewItems::MakeBlock(std::vector<TBlock>::iterator block) const {
  TIWTreeViewItem* parent = block->Parent;
  const std::uint32_t first = block->FirstId;
  const TTreeKeyList keys = std::move(block->Keys);
  parent->FBlock = 0;
  FDeferred -= static_cast<int>(keys.size());
  FBlocks.erase(block);
  FStartsStale = true;
  auto* self = const_cast<TIWTreeViewItems*>(this);
  std::vector<TIWTreeViewItem*> made;
  made.reserve(keys.size());
  for (size_t k = 0; k < keys.size(); ++k)
    made.push_back(new TIWTreeViewItem(*self, parent, first + static_cast<std::uint32_t>(k)));
  FItems.insert(std::lower_bound(FItems.begin(), FItems.end(), first, IdLess), made.begin(),
                made.end());
  auto& children = parent->FChildren;
  children.insert(std::lower_bound(children.begin(), children.end(), first, IdLess), made.begin(),
                  made.end());
  for (size_t k = 0; k < keys.size(); ++k) SetUp(*made[k], keys[k]);
}

void TIWTreeViewItems::SetUp(TIWTreeViewItem& item, std::uint32_t key) const {
  // The browser has not got the item: setting it up is no change to send.
  const bool making = FTree.FMaking;
  FTree.FMaking = true;
  try {
    FTree.ItemMaker()->MakeItem(item, key);
  } catch (...) {
    FTree.FMaking = making;
    throw;
  }
  FTree.FMaking = making;
}

TIWTreeViewItems::TBlock TIWTreeViewItems::SplitOff(TBlock& run, size_t from) {
  TBlock rest{nullptr, run.FirstId + run.EntryOffset(from), {}, {}, {}};
  const size_t n = run.Keys.size();
  const std::uint32_t cs = run.ChildStart(from);
  if (from < n) {
    rest.Keys = run.Keys.Slice(from, n);
    rest.ChildKeys = run.ChildKeys.Slice(cs, run.ChildKeys.size());
    rest.ChildEnds = run.ChildEnds.Slice(from, n);
    rest.ChildBase = run.ChildBase + cs;
  }
  // A run cut short keeps no room for what it lost.
  run.Keys.Keep(0, from);
  run.ChildEnds.Keep(0, from);
  run.ChildKeys.Keep(0, cs);
  return rest;
}

void TIWTreeViewItems::MakeEntries(std::vector<TBlock>::iterator block, size_t j0,
                                   size_t j1) const {
  TBlock& run = *block;
  auto* self = const_cast<TIWTreeViewItems*>(this);
  // What stands after the keys made, in id order: each item's children, a run of their own
  // under it, then the keys after them, a top-level run that keeps its ids.
  std::vector<TBlock> after;
  std::vector<TIWTreeViewItem*> made;
  std::vector<std::uint32_t> keys;
  made.reserve(j1 - j0);
  for (size_t j = j0; j < j1; ++j) {
    const std::uint32_t id = run.FirstId + run.EntryOffset(j);
    const std::uint32_t c0 = run.ChildStart(j), c1 = run.ChildEnd(j);
    auto* item = new TIWTreeViewItem(*self, nullptr, id);
    made.push_back(item);
    keys.push_back(run.Keys[j]);
    if (c1 > c0) {
      item->FBlock = id + 1;
      after.push_back({item, id + 1, run.ChildKeys.Slice(c0, c1), {}, {}});
    }
  }
  FDeferred -= static_cast<int>(j1 - j0);
  FStartsStale = true;
  if (j0 == 0 && j1 < run.Keys.size()) {
    // The first keys of a run (the rows a page shows first): the keys after them stay where
    // they are, moved down, rather than copied into storage of their own.
    const std::uint32_t cs = run.ChildStart(j1);
    const size_t n = run.Keys.size();
    run.FirstId += run.EntryOffset(j1);
    run.Keys.Keep(j1, n);
    run.ChildEnds.Keep(j1, n);
    run.ChildBase += cs;
    run.ChildKeys.Keep(cs, run.ChildKeys.size());
    FBlocks.insert(block, std::make_move_iterator(after.begin()),
                   std::make_move_iterator(after.end()));
  } else {
    TBlock rest = SplitOff(run, j1);
    if (!rest.Keys.empty()) after.push_back(std::move(rest));
    SplitOff(run, j0);
    const auto at = run.Keys.empty() ? FBlocks.erase(block) : block + 1;
    FBlocks.insert(at, std::make_move_iterator(after.begin()),
                   std::make_move_iterator(after.end()));
  }
  // No made item stands among the keys: the new ones go in together.
  if (!made.empty())
    FItems.insert(std::lower_bound(FItems.begin(), FItems.end(), made.front()->FId, IdLess),
                  made.begin(), made.end());
  for (size_t k = 0; k < made.size(); ++k) SetUp(*made[k], keys[k]);
}

bool TIWTreeViewItems::DropTopKey(std::uint32_t id) {
  auto block = BlockOf(id);
  if (block == FBlocks.end() || block->Parent) return false;
  const size_t j = block->EntryAt(id - block->FirstId);
  if (block->FirstId + block->EntryOffset(j) != id) return false;
  const int size = 1 + static_cast<int>(block->ChildEnd(j) - block->ChildStart(j));
  TBlock rest = SplitOff(*block, j + 1);
  SplitOff(*block, j);
  FDeferred -= size;
  FStartsStale = true;
  ++FTopVersion;
  const auto at = block->Keys.empty() ? FBlocks.erase(block) : block + 1;
  if (!rest.Keys.empty()) FBlocks.insert(at, std::move(rest));
  return true;
}

void TIWTreeViewItems::MakeTopItems() const {
  size_t b = 0;
  while (b < FBlocks.size()) {
    if (FBlocks[b].Parent) {
      ++b;
      continue;
    }
    // The run's children runs take its place; none of them is a top-level run.
    const size_t before = FBlocks.size();
    MakeEntries(FBlocks.begin() + static_cast<std::ptrdiff_t>(b), 0, FBlocks[b].Keys.size());
    b += FBlocks.size() + 1 - before;
  }
}

void TIWTreeViewItems::Walk(
    const std::function<bool(TIWTreeViewItem& item)>& made,
    const std::function<bool(TIWTreeViewItem& parent, std::uint32_t firstId,
                             std::span<const std::uint32_t> keys)>& deferred,
    const TTopKeyVisit& topKey) const {
  auto visit = [&](const TBlock& run) {
    if (run.Parent) return deferred(*run.Parent, run.FirstId, {run.Keys.data(), run.Keys.size()});
    for (size_t j = 0; j < run.Keys.size(); ++j) {
      const std::uint32_t c0 = run.ChildStart(j);
      if (!topKey(run.FirstId + run.EntryOffset(j), run.Keys[j], run.ChildKeys.data() + c0,
                  run.ChildEnd(j) - c0))
        return false;
    }
    return true;
  };
  size_t b = 0;
  for (TIWTreeViewItem* item : FItems) {
    for (; b < FBlocks.size() && FBlocks[b].FirstId < item->FId; ++b)
      if (!visit(FBlocks[b])) return;
    if (!made(*item)) return;
  }
  for (; b < FBlocks.size(); ++b)
    if (!visit(FBlocks[b])) return;
}

template <class F>
void TIWTreeViewItems::ForEachTop(F&& f) const {
  size_t b = 0;
  auto runsBefore = [&](std::uint32_t limit) {
    for (; b < FBlocks.size() && FBlocks[b].FirstId < limit; ++b) {
      const TBlock& run = FBlocks[b];
      if (run.Parent) continue;
      for (size_t j = 0; j < run.Keys.size(); ++j)
        if (!f(static_cast<TIWTreeViewItem*>(nullptr), run.FirstId + run.EntryOffset(j),
               run.Keys[j]))
          return false;
    }
    return true;
  };
  for (TIWTreeViewItem* item : FItems) {
    if (item->FParent) continue;
    if (!runsBefore(item->FId)) return;
    if (!f(item, item->FId, std::uint32_t{0})) return;
  }
  runsBefore(UINT32_MAX);
}

std::uint32_t TIWTreeViewItems::IdAt(int index, TIWTreeViewItem*& made) const {
  made = nullptr;
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  if (FBlocks.empty()) {
    made = FItems[static_cast<size_t>(index)];
    return made->FId;
  }
  // The last made item at or before the position: slot v stands at v + DeferredBefore(id).
  size_t lo = 0, hi = FItems.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (static_cast<int>(mid) + DeferredBefore(FItems[mid]->FId) <= index)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo > 0) {
    const size_t v = lo - 1;
    const int at = static_cast<int>(v) + DeferredBefore(FItems[v]->FId);
    if (at == index) {
      made = FItems[v];
      return made->FId;
    }
  }
  // In a run after slot lo - 1: runs before slot lo start at lo + the keys before them.
  FreshenStarts();
  const std::uint32_t after = lo > 0 ? FItems[lo - 1]->FId : 0;
  auto it = std::upper_bound(FBlocks.begin(), FBlocks.end(), after,
                             [](std::uint32_t v, const TBlock& b) { return v < b.FirstId; });
  for (; it != FBlocks.end(); ++it) {
    const int start =
        static_cast<int>(lo) + FBlockStarts[static_cast<size_t>(it - FBlocks.begin())];
    if (index < start + static_cast<int>(it->Size()))
      return it->FirstId + static_cast<std::uint32_t>(index - start);
  }
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

TIWTreeViewItem* TIWTreeViewItems::Items(int index) const {
  TIWTreeViewItem* made = nullptr;
  const std::uint32_t id = IdAt(index, made);
  return made ? made : FindById(id);
}

bool TIWTreeViewItems::KeyAt(int index, std::uint32_t& key) const {
  TIWTreeViewItem* made = nullptr;
  const std::uint32_t id = IdAt(index, made);
  if (made) return false;
  const TBlock& run = *BlockOf(id);
  const std::uint32_t offset = id - run.FirstId;
  if (run.Parent) {
    key = run.Keys[offset];
    return true;
  }
  const size_t j = run.EntryAt(offset);
  const std::uint32_t own = run.EntryOffset(j);
  key = offset == own ? run.Keys[j] : run.ChildKeys[run.ChildStart(j) + (offset - own - 1)];
  return true;
}

void TIWTreeViewItems::Clear() {
  if (FItems.empty() && FBlocks.empty()) return;
  FClearing = true;
  // Top-level items take their children with them.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if (!(*it)->FParent) delete *it;
  FItems.clear();
  FBlocks.clear();
  FBlockStarts.clear();
  ++FTopVersion;
  FDeferred = 0;
  FStartsStale = false;
  FClearing = false;
  FTree.FPending.clear();
  FTree.FRemoved.clear();
  FTree.FExpanded.clear();
  FTree.FSelected = nullptr;
  FTree.FCleared = true;
}

int TIWTreeViewItems::IndexOf(const TIWTreeViewItem* item) const {
  if (!item) return -1;
  auto it = std::lower_bound(FItems.begin(), FItems.end(), item->Id(), IdLess);
  return it != FItems.end() && *it == item
             ? static_cast<int>(it - FItems.begin()) + DeferredBefore(item->Id())
             : -1;
}

TIWTreeViewItem* TIWTreeViewItems::FindMade(std::uint32_t id) const {
  auto it = std::lower_bound(FItems.begin(), FItems.end(), id, IdLess);
  return it != FItems.end() && (*it)->Id() == id ? *it : nullptr;
}

void TIWTreeViewItems::MakeTops(std::vector<std::uint32_t>& ids) const {
  // Last first: each key made splits its run where the previous one cut it short, so the
  // keys after it are copied once in all.
  std::sort(ids.begin(), ids.end());
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) FindById(*it);
}

TIWTreeViewItem* TIWTreeViewItems::FindById(std::uint32_t id) const {
  auto it = std::lower_bound(FItems.begin(), FItems.end(), id, IdLess);
  if (it != FItems.end() && (*it)->Id() == id) return *it;
  auto block = BlockOf(id);
  if (block == FBlocks.end()) return nullptr;
  if (block->Parent) {
    MakeBlock(block);
  } else {
    // The top-level key itself, or the one whose child the id names (then made in turn).
    const size_t j = block->EntryAt(id - block->FirstId);
    MakeEntries(block, j, j + 1);
  }
  return FindById(id);
}

// ---- TIWTreeView

TIWTreeView::TIWTreeView(TComponent* owner)
    : TIWControl(owner), FItems(std::make_unique<TIWTreeViewItems>(*this)) {}

TIWTreeView::~TIWTreeView() {
  FItems.reset();
}

const TClassInfo& TIWTreeView::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWTreeView>("TIWTreeView", &TIWControl::StaticClassInfo())
          .Boolean("UseItemImages", &TIWTreeView::UseItemImages, &TIWTreeView::SetUseItemImages,
                   true)
          .Boolean("UseFrame", &TIWTreeView::UseFrame, &TIWTreeView::SetUseFrame)
          .Boolean("AutoIndent", &TIWTreeView::AutoIndent, &TIWTreeView::SetAutoIndent, true)
          .Boolean("DoServerSidePlusMinus", &TIWTreeView::DoServerSidePlusMinus,
                   &TIWTreeView::SetDoServerSidePlusMinus)
          .Integer("ImageWidth", &TIWTreeView::ImageWidth, &TIWTreeView::SetImageWidth, 16)
          .Integer("ImageHeight", &TIWTreeView::ImageHeight, &TIWTreeView::SetImageHeight, 16)
          .Integer("WindowRows", &TIWTreeView::WindowRows, &TIWTreeView::SetWindowRows, 100)
          .Event("OnTreeItemClick", &TIWTreeView::OnTreeItemClick, &TIWTreeView::SetOnTreeItemClick)
          .Build();
  return info;
}

const std::string* TIWTreeView::InternImage(const std::string& url) {
  if (url.empty()) return &NoImage();
  return &*FImagePool.insert(url).first;
}

void TIWTreeView::SetItemFilter(TItemFilter filter, TKeyFilter keys) {
  FFilter = std::move(filter);
  FKeyFilter = FFilter ? std::move(keys) : TKeyFilter();
  RefilterItems();
}

void TIWTreeView::RefilterItems() {
  if (!CanFilterKeys()) FItems->MakeTopItems();
  // Which rows the browser has changes wholesale: the list is sent again from its top.
  FCleared = true;
}

bool TIWTreeView::CanFilterKeys() const {
  return !FFilter || FKeyFilter;
}

bool TIWTreeView::TopShown(const TIWTreeViewItem* item, std::uint32_t key) const {
  if (!FFilter) return true;
  if (item) return FFilter(*item);
  // Only a filter that can be asked of keys meets them: otherwise the tree makes every
  // top-level item (RefilterItems, AddDeferred).
  return !FKeyFilter || FKeyFilter(key);
}

const std::string* TIWTreeView::TopCaption(const TIWTreeViewItem* item, std::uint32_t key) const {
  if (item) return &item->Caption();
  return FMaker ? FMaker->KeyCaption(key) : nullptr;
}

bool TIWTreeView::IsNewTop(const TIWTreeViewItem* item, std::uint32_t id) const {
  return id >= FSentNextId || (item && (item->FChanges & kNew));
}

bool TIWTreeView::ItemShown(const TIWTreeViewItem& item) const {
  const TIWTreeViewItem* top = &item;
  while (top->FParent) top = top->FParent;
  return TopShown(*top);
}

int TIWTreeView::ShownTopCount() const {
  int n = 0;
  FItems->ForEachTop([&](const TIWTreeViewItem* item, std::uint32_t, std::uint32_t key) {
    if (TopShown(item, key)) ++n;
    return true;
  });
  return n;
}

int TIWTreeView::TopCount() const {
  int n = 0;
  FItems->ForEachTop([&](const TIWTreeViewItem*, std::uint32_t, std::uint32_t) {
    ++n;
    return true;
  });
  return n;
}

int TIWTreeView::ShownPosition(const TIWTreeViewItem& top) const {
  int at = 0;
  FItems->ForEachTop([&](const TIWTreeViewItem* item, std::uint32_t, std::uint32_t key) {
    if (item == &top) return false;
    if (TopShown(item, key)) ++at;
    return true;
  });
  return at;
}

std::vector<TIWTreeView::TRange> TIWTreeView::WantedRanges(bool fresh) const {
  // A disabled tree cannot ask for more rows: it has them all.
  if (FWindowRows == 0 || !EffectiveEnabled()) return {{0, INT_MAX}};
  std::vector<TRange> out;
  if (fresh) out.push_back({0, FWindowRows});
  if (FMoreAsked) out.push_back(FAsked);
  if (FSelected && FRevealSelected) {
    // A highlight just given must be in the page, whatever its position, with a few rows
    // either side for the keys; the rows before it stay where they are. (One the browser
    // scrolled away from, or that a filter hid, is not brought back.)
    const TIWTreeViewItem* top = FSelected;
    while (top->FParent) top = top->FParent;
    if (TopShown(*top)) {
      const int at = ShownPosition(*top);
      out.push_back({at - FWindowRows / 4, at + 1 + FWindowRows / 4});
    }
  }
  return out;
}

bool TIWTreeView::AllSent(TRange range) const {
  int pos = 0, asked = 0;
  bool all = true;
  FItems->ForEachTop([&](const TIWTreeViewItem* item, std::uint32_t, std::uint32_t key) {
    if (!TopShown(item, key)) return true;
    if (pos >= range.To) return false;
    if (pos++ < range.From) return true;
    if (!item || !item->FSent) return all = false;
    ++asked;
    return true;
  });
  return all && asked > 0;
}

bool TIWTreeView::InRanges(const std::vector<TRange>& ranges, int pos) {
  for (const TRange& r : ranges)
    if (pos >= r.From && pos < r.To) return true;
  return false;
}

bool TIWTreeView::SelectionInPage() const {
  if (FWindowRows == 0 || !EffectiveEnabled() || !FSelected) return false;
  const TIWTreeViewItem* top = FSelected;
  while (top->FParent) top = top->FParent;
  // One the filter hides asks for nothing (WantedRanges).
  if (!TopShown(*top)) return true;
  if (!top->FSent) return false;
  // The shown top-level rows either side that WantedRanges asks for.
  const int at = ShownPosition(*top), side = FWindowRows / 4;
  return AllSent({at - side, at + 1 + side});
}

bool TIWTreeView::TopRowsSettled() const {
  if (FMoreAsked || !FRemoved.empty() || FItems->FTopVersion != FTopCounted) return false;
  // A highlight whose row and neighbours the browser has already lays out nothing new.
  if (FRevealSelected && !SelectionInPage()) return false;
  for (const TIWTreeViewItem* item : FPending)
    if (!item->FParent && !item->FSent) return false;
  return true;
}

void TIWTreeView::RenderGap(std::uint32_t beforeId, int count, std::string& out) const {
  const std::string n = std::to_string(count);
  out += "<li id=\"";
  out += HTMLName();
  out += "-g" + std::to_string(beforeId);
  out += "\" class=\"zam-gap\" role=\"none\" aria-hidden=\"true\" data-zam-gap=\"";
  out += n;
  out += "\" style=\"height:calc(";
  out += n;
  out += " * var(--zam-rowh))\" hx-ext=\"ignore:morph\"></li>";
}

void TIWTreeView::RenderMore(int remaining, bool withCount, std::string& out) const {
  out += "<div id=\"";
  out += HTMLName();
  out += "-more\" class=\"zam-more\" aria-hidden=\"true\"";
  if (withCount) {
    const std::string n = std::to_string(remaining);
    if (remaining == 0) out += " hidden";
    out += " data-zam-more=\"" + n + "\" style=\"height:calc(" + n + " * var(--zam-rowh))\"";
  }
  out += "></div>";
}

void TIWTreeView::SetSelected(TIWTreeViewItem* item) {
  if (item == FSelected) return;
  if (item && &item->FOwner != FItems.get())
    throw EListError("TIWTreeView.SetSelected: the item belongs to another tree");
  if (FSelected) Mark(FSelected, kRow);
  FSelected = item;
  if (FSelected) Mark(FSelected, kRow);
  // The item the browser already shows highlighted (a rebuild that kept it, or a change
  // from elsewhere, selects it again) is not brought back into view: the person may have
  // scrolled away from it.
  FRevealSelected = FSelected != nullptr && FSelected->Id() != FShownSelected;
}

void TIWTreeView::Mark(TIWTreeViewItem* item, std::uint8_t change) {
  if (FMaking || item->FOwner.FClearing || item->FDestroying) return;
  if (item->FChanges == 0) FPending.push_back(item);
  item->FChanges |= change;
}

void TIWTreeView::Forget(TIWTreeViewItem* item, bool removedFromPage) {
  if (item->FChanges != 0) FPending.erase(std::find(FPending.begin(), FPending.end(), item));
  if (removedFromPage) FRemoved.push_back(item->Id());
  if (FSelected == item) FSelected = nullptr;
  auto it = std::lower_bound(FExpanded.begin(), FExpanded.end(), item->Id());
  if (it != FExpanded.end() && *it == item->Id()) FExpanded.erase(it);
}

bool TIWTreeView::IsExpanded(std::uint32_t id) const {
  return std::binary_search(FExpanded.begin(), FExpanded.end(), id);
}

void TIWTreeView::NeedChildren(TIWTreeViewItem* item) {
  if (item->FSent && !item->FHasGroup && item->HasChildren() && IsExpanded(item->Id()))
    Mark(item, kReplace);
}

void TIWTreeView::Unsend(const TIWTreeViewItem& item) {
  if (!item.FSent) return;
  item.FSent = false;
  if (item.FHasGroup)
    for (const TIWTreeViewItem* child : item.FChildren) Unsend(*child);
  item.FHasGroup = false;
}

namespace {

// URLs that can stand in a CSS url("...") inside a style attribute without any escaping.
bool PlainUrl(const std::string& url) {
  if (url.empty()) return false;
  for (char c : url)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-~:?=+,;@!$*%", c)))
      return false;
  return true;
}

}  // namespace

const std::string& TIWTreeView::ShownImage(const TIWTreeViewItem& item) const {
  const bool open = IsExpanded(item.Id());
  const std::string* img = item.HasChildren() ? item.FImages[open ? 1 : 0] : item.FImages[2];
  for (int i = 0; i < 3 && img->empty(); ++i) img = item.FImages[i];
  return *img;
}

// The images the tree's element names once for all rows that show them: for top-level rows
// the first item's (the first item is always a top-level one), for the others that of the
// first item's first child; the browser puts them in with the style sheet.
TIWTreeView::TCommonImages TIWTreeView::CommonImages() const {
  static const std::string none;
  TCommonImages common{&none, &none};
  if (!FUseItemImages || FItems->Count() == 0) return common;
  // Not the image the item shows now: expanding the first item must not change them.
  auto pick = [](const TIWTreeViewItem& item) {
    const std::string* img = item.FImages[2];
    for (int i = 0; i < 2 && img->empty(); ++i) img = item.FImages[i];
    return PlainUrl(*img) ? img : &none;
  };
  const TIWTreeViewItem& first = *FItems->Items(0);
  FItems->MakeChildren(first);
  common.Top = pick(first);
  common.Nested = first.HasChildren() ? pick(*first.FChildren.front()) : common.Top;
  if (common.Nested->empty()) common.Nested = common.Top;
  if (common.Top->empty()) common.Nested = &none;
  return common;
}

// Rows are written by hand: a page may hold a hundred thousand of them, so a row carries
// only what differs from row to row (no ids: the server addresses a row through its item's
// element). Ids are digits and image URLs and captions are what the application set (URLs
// escaped, captions markup).
void TIWTreeView::RenderRow(const TIWTreeViewItem& item, const TCommonImages& images,
                            std::string& out) const {
  const std::string& common = item.FParent ? *images.Nested : *images.Top;
  const bool open = IsExpanded(item.Id());
  const bool selected = &item == FSelected;
  const bool branch = item.HasChildren();
  const std::string* img = FUseItemImages ? &ShownImage(item) : nullptr;
  // Both images of a branch stand in the row when they differ, for the browser to switch.
  const bool swaps = img && branch && !item.FImages[0]->empty() && !item.FImages[1]->empty() &&
                     *item.FImages[0] != *item.FImages[1];
  const bool own = img && !img->empty() && (swaps || *img != common);
  out += "<div class=\"zam-item";
  if (!branch) out += " zam-leaf";
  if (selected) out += " zam-sel";
  if (!common.empty() && (own || !img || img->empty())) out += " zam-ni";
  out += "\" role=\"treeitem\"";
  if (selected) out += " aria-selected=\"true\"";
  if (branch) out += open ? " aria-expanded=\"true\"" : " aria-expanded=\"false\"";
  out += '>';
  if (branch) out += "<span class=\"zam-exp\"></span>";
  if (own) {
    out += "<img src=\"";
    AppendEscaped(out, *img);
    out += "\" alt=\"\"";
    if (FImageWidth != 16 || FImageHeight != 16)
      out += " width=\"" + std::to_string(FImageWidth) + "\" height=\"" +
             std::to_string(FImageHeight) + "\"";
    if (swaps) THtml(out).Attr("data-closed", *item.FImages[0]).Attr("data-open", *item.FImages[1]);
    out += '>';
  }
  // The item's font is the caption's only: a highlight's white must not hide the expander.
  out += "<span class=\"zam-cap\"";
  const std::string css = item.Font().Css();
  if (!css.empty()) {
    out += " style=\"";
    AppendEscaped(out, css);
    out += '"';
  }
  out += '>';
  out += item.Caption();
  out += "</span></div>";
}

// An item's element: its row and, while it is expanded, its children. The children of a
// collapsed item stay out of the page until the browser asks for them (HandleEvent).
void TIWTreeView::RenderItem(const TIWTreeViewItem& item, const std::string& prefix,
                             const TCommonImages& common, std::string& out) const {
  out += "<li id=\"";
  out += prefix;
  out += std::to_string(item.Id());
  out += "\" role=\"none\">";
  RenderRow(item, common, out);
  item.FSent = true;
  const bool group = item.HasChildren() && IsExpanded(item.Id());
  if (group) FItems->MakeChildren(item);
  if (!group && item.FHasGroup)
    for (const TIWTreeViewItem* child : item.FChildren) Unsend(*child);
  item.FHasGroup = group;
  if (group) {
    out += "<ul role=\"group\">";
    for (const TIWTreeViewItem* child : item.FChildren) RenderItem(*child, prefix, common, out);
    out += "</ul>";
  }
  out += "</li>";
}

void TIWTreeView::RenderHtml(TIWRenderContext& ctx) const {
  std::string cls = "zam-tree";
  if (FUseFrame) cls += " zam-frame";
  if (!FAutoIndent) cls += " zam-flat";
  if (!Enabled()) cls += " zam-disabled";
  const TCommonImages common = CommonImages();
  std::string style;
  if (!common.Top->empty()) {
    cls += " zam-ci";
    style = "--zam-img:url(\"" + *common.Top + "\");";
    if (*common.Nested != *common.Top) style += "--zam-img2:url(\"" + *common.Nested + "\");";
    if (FImageWidth != 16 || FImageHeight != 16)
      style += "--zam-iw:" + std::to_string(FImageWidth) +
               "px;--zam-ih:" + std::to_string(FImageHeight) + "px;";
  }
  ctx.OpenRoot(*this, "div", cls, style);
  ctx.Html().Attr("role", "tree").Attr("tabindex", 0).Attr("data-zam-tree", "1");
  ctx.AccessibleName(*this);
  if (FOnTreeItemClick && Enabled()) ctx.Html().Attr("data-zam-ev", "item");
  ctx.Html().End();
  ctx.Html().Open("ul").Attr("id", HTMLName() + "-c").Attr("role", "none").End();
  // The items are the tree's own children: when only the shell is asked for they are left
  // out (their changes travel through RenderChanges).
  if (ctx.SelfOnly()) {
    ctx.Html().Close("ul");
    RenderMore(0, false, ctx.Out());
    ctx.Html().Close("div");
    return;
  }
  const std::string prefix = HTMLName() + "-";
  const std::vector<TRange> ranges = WantedRanges(true);
  std::string& out = ctx.Out();
  FGaps.clear();
  // The rows to send, each with the rows before it the browser is not to have.
  struct TShownRow {
    std::uint32_t Id;
    int Gap;
  };
  std::vector<TShownRow> rows;
  std::vector<std::uint32_t> keys;
  int pos = 0, gap = 0;
  FItems->ForEachTop([&](const TIWTreeViewItem* item, std::uint32_t id, std::uint32_t key) {
    if (!TopShown(item, key)) {
      if (item) Unsend(*item);
      return true;
    }
    if (InRanges(ranges, pos++)) {
      rows.push_back({id, gap});
      if (!item) keys.push_back(id);
      gap = 0;
    } else {
      if (item) Unsend(*item);
      ++gap;
    }
    return true;
  });
  FItems->MakeTops(keys);
  for (const TShownRow& row : rows) {
    if (row.Gap > 0) {
      RenderGap(row.Id, row.Gap, out);
      FGaps.emplace(row.Id, row.Gap);
    }
    RenderItem(*FItems->FindMade(row.Id), prefix, common, out);
  }
  FSentRemaining = gap;
  FTopCounted = FItems->FTopVersion;
  ctx.Html().Close("ul");
  RenderMore(gap, true, out);
  ctx.Html().Close("div");
}

void TIWTreeView::ApplyValue(const std::vector<std::string>& values) {
  // The ids of the items expanded in the browser, separated by commas. Only items the
  // browser has count; the expanded items it has not got keep their state.
  std::vector<std::uint32_t> ids;
  std::string_view s = values.back();
  while (!s.empty()) {
    const std::size_t comma = s.find(',');
    const std::string_view part = s.substr(0, comma);
    std::uint32_t id = 0;
    if (ParseId(part, id))
      if (const TIWTreeViewItem* item = FItems->FindMade(id); item && item->FSent)
        ids.push_back(id);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  for (std::uint32_t id : FExpanded)
    if (const TIWTreeViewItem* item = FItems->FindMade(id); item && !item->FSent) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  FExpanded.swap(ids);
  // Branches the browser opened without their children: the next answer brings them.
  for (std::uint32_t id : FExpanded)
    if (!std::binary_search(ids.begin(), ids.end(), id)) NeedChildren(FItems->FindMade(id));
}

bool TIWTreeView::IsLightEvent(std::string_view kind) const {
  return kind == "expand" || kind == "more" || kind == "seek";
}

namespace {

// Whether the text a caption shows (its markup's text, entities read, ASCII letters folded)
// starts with `prefix`, which is lower case.
bool CaptionStartsWith(const std::string& caption, std::string_view prefix) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
      {"&quot;", '"'}, {"&#39;", '\''}, {"&#x27;", '\''}};
  size_t matched = 0;
  for (size_t i = 0; i < caption.size() && matched < prefix.size();) {
    char c = caption[i];
    if (c == '<') {
      const size_t close = caption.find('>', i);
      if (close == std::string::npos) return false;
      i = close + 1;
      continue;
    }
    size_t step = 1;
    if (c == '&')
      for (const auto& [name, ch] : kEntities)
        if (std::string_view(caption).substr(i, name.size()) == name) {
          c = ch;
          step = name.size();
          break;
        }
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(c))) != prefix[matched])
      return false;
    ++matched;
    i += step;
  }
  return matched == prefix.size();
}

}  // namespace

bool TIWTreeView::Seek(int from, std::string_view prefix) {
  // Shown top-level items, and the first one from `from` on, going round, whose caption
  // starts with the prefix.
  if (!FMaker || !FMaker->KnowsCaptions()) FItems->MakeTopItems();
  std::vector<const std::string*> shown;
  FItems->ForEachTop([&](const TIWTreeViewItem* item, std::uint32_t, std::uint32_t key) {
    if (TopShown(item, key)) shown.push_back(TopCaption(item, key));
    return true;
  });
  const int n = static_cast<int>(shown.size());
  for (int k = 0; k < n; ++k) {
    const int pos = (from % n + k) % n;
    const std::string* caption = shown[static_cast<size_t>(pos)];
    if (!caption || !CaptionStartsWith(*caption, prefix)) continue;
    FAsked = {std::max(0, pos - FWindowRows / 4), pos + 1 + FWindowRows / 4};
    FMoreAsked = true;
    return true;
  }
  return false;
}

bool TIWTreeView::HandleEvent(std::string_view kind, std::string_view arg) {
  if (kind == "more") {
    // The browser scrolled (or a key moved) onto rows it has not got: `arg` is the run of
    // shown top-level positions it wants, "from-to" (to not included), or a count from the
    // top. Nothing of the application's runs.
    const std::size_t dash = arg.find('-');
    std::uint32_t from = 0, to = 0;
    if (dash == std::string_view::npos
            ? !ParseId(arg, to)
            : !ParseId(arg.substr(0, dash), from) || !ParseId(arg.substr(dash + 1), to))
      return false;
    FAsked = {static_cast<int>(std::min<std::uint32_t>(from, INT_MAX)),
              static_cast<int>(std::min<std::uint32_t>(to, INT_MAX))};
    FMoreAsked = true;
    // The browser asks only for rows a block stands for. Asking for rows all sent means its
    // list and this record of it differ: the list is sent again, and agrees from then on.
    if (!FCleared && AllSent(FAsked)) FCleared = true;
    return true;
  }
  if (kind == "seek") {
    // Type-ahead found no row in the page: `arg` is "POS:TEXT", the shown top-level position
    // it starts looking at and the lower-case text typed. The rows around the next
    // match come with the answer; nothing of the application's runs.
    const std::size_t colon = arg.find(':');
    std::uint32_t from = 0;
    if (colon == std::string_view::npos || !ParseId(arg.substr(0, colon), from)) return false;
    const std::string_view text = arg.substr(colon + 1);
    if (text.empty() || text.size() > 100) return false;
    for (char c : text)
      if (std::tolower(static_cast<unsigned char>(c)) != static_cast<unsigned char>(c))
        return false;
    Seek(static_cast<int>(std::min<std::uint32_t>(from, INT_MAX)), text);
    return true;
  }
  std::uint32_t id = 0;
  if (!ParseId(arg, id)) return false;
  TIWTreeViewItem* item = kind == "expand" ? FItems->FindMade(id) : FItems->FindById(id);
  if (!item) return false;
  if (kind == "expand") {
    // Only a branch the browser shows can be opened there (and only a made item was sent).
    if (!item->FSent || !item->HasChildren()) return false;
    item->SetExpanded(true);
    NeedChildren(item);
    return true;
  }
  if (kind != "item" || !FOnTreeItemClick) return false;
  FOnTreeItemClick(this, item);
  return true;
}

bool TIWTreeView::RenderChanges(std::string& out) {
  if (FCleared) return false;
  const std::size_t changes = FPending.size() + FRemoved.size();
  if (changes > 64 && changes > static_cast<std::size_t>(FItems->Count()) / 2) return false;
  const std::string name = HTMLName();
  const std::string prefix = name + "-";
  const TCommonImages common = CommonImages();
  for (std::uint32_t id : FRemoved) {
    out += "<li id=\"" + prefix + std::to_string(id) + "\" hx-swap-oob=\"delete\"></li>";
    // The block before a row that goes goes with it; its rows join the next stretch.
    if (FGaps.erase(id))
      out += "<li id=\"" + prefix + "g" + std::to_string(id) + "\" hx-swap-oob=\"delete\"></li>";
  }
  auto coveredByAncestor = [](const TIWTreeViewItem* item) {
    for (const TIWTreeViewItem* p = item->FParent; p; p = p->FParent)
      if (p->FChanges & (kNew | kReplace)) return true;
    return false;
  };
  for (TIWTreeViewItem* item : FPending) {
    if (coveredByAncestor(item)) continue;
    // Top-level rows the browser has not got go in below, in order, as far as it is to have
    // them.
    if (!item->FSent && !item->FParent) continue;
    if (!ItemShown(*item)) continue;
    if (!item->FSent) {
      // Nothing to send for an item inside a branch the browser has not loaded: it shows as
      // it is then, when the branch is expanded.
      if (!(item->FChanges & kNew) || (item->FParent && !item->FParent->FHasGroup)) continue;
      // The page's morph extension makes every out-of-band swap insert the element itself
      // (not its children), so the item's own <li> carries the swap: a wrapping list would
      // land in the page as a list inside the list.
      const std::string target = item->FParent
                                     ? "#" + prefix + std::to_string(item->FParent->Id()) + ">ul"
                                     : "#" + name + "-c";
      std::string li;
      RenderItem(*item, prefix, common, li);
      detail::TRenderer::AppendOob(out, std::move(li), "beforeend:" + target);
    } else if (item->FChanges & kReplace) {
      std::string li;
      RenderItem(*item, prefix, common, li);
      detail::TRenderer::AppendOob(out, std::move(li), "outerHTML");
    } else {
      std::string row;
      RenderRow(*item, common, row);
      detail::TRenderer::AppendOob(
          out, std::move(row), "outerHTML:#" + prefix + std::to_string(item->Id()) + ">.zam-item");
    }
  }
  if (FPending.empty() && FRemoved.empty() && !FMoreAsked && FItems->FTopVersion == FTopCounted)
    return true;
  if (TopRowsSettled()) return true;
  // The top-level rows the browser lacks form stretches between those it has, each with a
  // block (or none when it had nothing missing there). Each stretch is laid out again, its
  // rows and blocks going in before the block (or row) that follows it.
  const std::vector<TRange> ranges = WantedRanges(false);
  // The rows that may go in are made first (last first: a run of keys splits cheaply from
  // its end).
  {
    std::vector<std::uint32_t> keys, fresh;  // fresh: new ones, going in if nothing lacks
    int pos = 0;
    auto stretchEnds = [&](int lacking) {
      if (lacking == 0) keys.insert(keys.end(), fresh.begin(), fresh.end());
      fresh.clear();
    };
    FItems->ForEachTop([&](const TIWTreeViewItem* item, std::uint32_t id, std::uint32_t key) {
      if (!TopShown(item, key)) return true;
      if (item && item->FSent) {
        const auto gap = FGaps.find(id);
        stretchEnds(gap != FGaps.end() ? gap->second : 0);
      } else if (!item && InRanges(ranges, pos)) {
        keys.push_back(id);
      } else if (!item && IsNewTop(item, id)) {
        fresh.push_back(id);
      }
      ++pos;
      return true;
    });
    stretchEnds(std::max(FSentRemaining, 0));
    FItems->MakeTops(keys);
  }
  std::vector<std::pair<std::uint32_t, int>> run;  // ids of the rows lacking, with positions
  auto flush = [&](const TIWTreeViewItem* after) {
    auto old = after ? FGaps.find(after->Id()) : FGaps.end();
    const int oldCount =
        after ? (old != FGaps.end() ? old->second : 0) : std::max(FSentRemaining, 0);
    if (run.empty() && oldCount == 0) return;  // two rows the browser has, side by side
    const std::string key = after ? std::to_string(after->Id()) : std::string();
    const std::string target = !after               ? "beforeend:#" + name + "-c"
                               : old != FGaps.end() ? "beforebegin:#" + prefix + "g" + key
                                                    : "beforebegin:#" + prefix + key;
    // Into a block's place the rows go in one list whose items the block takes in before it
    // (the block is out of the morph extension's reach, which would insert the list itself).
    const bool batch = old != FGaps.end();
    std::string batched;
    auto put = [&](std::string element) {
      if (batch)
        batched += element;
      else
        detail::TRenderer::AppendOob(out, std::move(element), target);
    };
    int gap = 0;
    for (const auto& [id, pos] : run) {
      const TIWTreeViewItem* item = FItems->FindMade(id);
      // Where the browser lacks nothing, a row just added goes in at once.
      const bool fresh = oldCount == 0 && IsNewTop(item, id);
      if (!item || (!fresh && !InRanges(ranges, pos))) {
        ++gap;
        continue;
      }
      if (gap > 0) {
        std::string block;
        RenderGap(id, gap, block);
        put(std::move(block));
        FGaps.emplace(id, gap);
        gap = 0;
      }
      std::string li;
      RenderItem(*item, prefix, common, li);
      put(std::move(li));
    }
    if (!batched.empty()) {
      out += "<ul hx-swap-oob=\"";
      out += target;
      out += "\">";
      out += batched;
      out += "</ul>";
    }
    run.clear();
    if (!after) {
      if (gap != FSentRemaining) {
        FSentRemaining = gap;
        std::string more;
        RenderMore(gap, true, more);
        detail::TRenderer::AppendOob(out, std::move(more), "outerHTML");
      }
      return;
    }
    if (gap == oldCount) return;
    if (old != FGaps.end() && gap == 0) {
      out += "<li id=\"" + prefix + "g" + key + "\" hx-swap-oob=\"delete\"></li>";
      FGaps.erase(old);
      return;
    }
    std::string block;
    RenderGap(after->Id(), gap, block);
    detail::TRenderer::AppendOob(out, std::move(block), old != FGaps.end() ? "outerHTML" : target);
    FGaps[after->Id()] = gap;
  };
  int pos = 0;
  FItems->ForEachTop([&](const TIWTreeViewItem* item, std::uint32_t id, std::uint32_t key) {
    if (!TopShown(item, key)) return true;
    if (item && item->FSent)
      flush(item);
    else
      run.emplace_back(id, pos);
    ++pos;
    return true;
  });
  flush(nullptr);
  FTopCounted = FItems->FTopVersion;
  return true;
}

void TIWTreeView::Sent() {
  for (TIWTreeViewItem* item : FPending) item->FChanges = 0;
  FPending.clear();
  FRemoved.clear();
  FCleared = false;
  FMoreAsked = false;
  FRevealSelected = false;
  FShownSelected = FSelected ? FSelected->Id() : 0;
  FSentNextId = FItems->FNextId;
}
