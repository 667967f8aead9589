#include "package/security/TreeViewSink.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include "package/security/TreeRecording.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Marks the items set up here, so that reading a name needs no dynamic cast: it is asked for
// once per item in every rebuild. (Only this file sets up items of the form's trees.)
constexpr int kSecItemTag = 0x5ec17e;

const std::string& UrlString(std::string_view url) {
  static const std::string user(kSecUserImage), groups(kSecGroupsImage),
      permission(kSecPermissionImage);
  if (url == kSecUserImage) return user;
  if (url == kSecGroupsImage) return groups;
  if (url == kSecPermissionImage) return permission;
  thread_local std::string other;
  other = url;
  return other;
}

}  // namespace

void SetUpSecTreeItem(const std::string& prefix, TIWTreeViewItem& item, int index,
                      const std::string& name, TSecItemLook look) {
  item.SetData(std::make_unique<TSecItemName>(name));
  item.SetTag(kSecItemTag);
  item.SetCaption(NeedsHtmlEscape(name) ? HtmlEscape(name) : name);
  // Built in a reused buffer: the item keeps its own copy.
  thread_local std::string itemName;
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  itemName.assign(prefix).append(digits, static_cast<size_t>(end - digits));
  item.SetName(itemName);
  const std::string& url = UrlString(look.ImageUrl);
  if (look.Branch) {
    item.SetImageFileName(url);
    item.SetExpandedImageFileName(url);
  }
  item.SetLeafImageFileName(url);
}

TIWTreeViewItem* AddSecTreeItem(TIWTreeView& tree, TIWTreeViewItem* parent, const std::string& name,
                                TSecItemLook look) {
  TIWTreeViewItem* item = tree.Items().Add(parent);
  // A new item stands last in the collection.
  SetUpSecTreeItem(tree.HTMLName(), *item, tree.Items().Count() - 1, name, look);
  return item;
}

TSecItemMaker& TSecItemMaker::Of(TIWTreeView& tree) {
  if (auto* maker = dynamic_cast<TSecItemMaker*>(tree.ItemMaker())) return *maker;
  auto maker = std::make_unique<TSecItemMaker>(tree.HTMLName());
  TSecItemMaker& made = *maker;
  tree.SetItemMaker(std::move(maker));
  return made;
}

const TSecItemMaker* TSecItemMaker::Find(const TIWTreeView& tree) {
  return dynamic_cast<const TSecItemMaker*>(tree.ItemMaker());
}

namespace {
constexpr TSecItemLook kKeyLooks[4] = {kUserLeaf, kUserBranch, kGroupBranch, kPermissionLeaf};
}  // namespace

int TSecItemMaker::LookId(TSecItemLook look) {
  // The builders' looks are these very constants: their URLs are found by address first.
  for (int i = 0; i < 4; ++i)
    if (kKeyLooks[i].Branch == look.Branch && kKeyLooks[i].ImageUrl.data() == look.ImageUrl.data())
      return i;
  for (int i = 0; i < 4; ++i)
    if (kKeyLooks[i].Branch == look.Branch && kKeyLooks[i].ImageUrl == look.ImageUrl) return i;
  return -1;
}

std::uint32_t TSecItemMaker::Key(const std::string& name, TSecItemLook look) {
  return FPool->Id(name) << 2 | static_cast<std::uint32_t>(LookId(look));
}

TSecItemLook TSecItemMaker::Look(std::uint32_t key) const {
  return kKeyLooks[key & 3];
}

void TSecItemMaker::MakeItem(TIWTreeViewItem& item, std::uint32_t key) {
  SetUpSecTreeItem(FPrefix, item, item.Index(), Name(key), Look(key));
  if (FOnMade) FOnMade(item);
}

const std::string* TSecItemMaker::KeyCaption(std::uint32_t key) const {
  return &FPool->Caption(key >> 2);
}

void TSecItemMaker::Reset() {
  if (FOwnPool) FPool->Clear();
}

int AppendSecItem(TIWTreeView& tree, TIWTreeViewItem* parent, const std::string& name,
                  TSecItemLook look) {
  TIWTreeViewItems& items = tree.Items();
  const int index = items.Count();
  if (parent) {
    TSecItemMaker& maker = TSecItemMaker::Of(tree);
    if (maker.Keyable(look)) {
      items.AddDeferred(parent, maker.Key(name, look));
      return index;
    }
  }
  SetUpSecTreeItem(tree.HTMLName(), *items.Add(parent), index, name, look);
  return index;
}

TIWTreeViewItem* TSecParentCache::At(const TIWTreeView& tree, int index) {
  if (index < 0) return nullptr;
  if (index != FIndex) {
    FItem = tree.Items().Items(index);
    FIndex = index;
  }
  return FItem;
}

const std::string& SecItemName(const TIWTreeViewItem& item) {
  static const std::string none;
  if (item.Tag() == kSecItemTag && item.Data())
    return static_cast<const TSecItemName*>(item.Data())->Name;
  const auto* plain = dynamic_cast<const TSecItemName*>(item.Data());
  return plain ? plain->Name : none;
}

TIWTreeViewItem* TopLevelAncestor(TIWTreeViewItem* item) {
  while (item && item->Parent()) item = item->Parent();
  return item;
}

namespace {

// True when the names from the item's top-level ancestor down to it are the first n of `path`.
bool HasPath(const TIWTreeViewItem& item, const std::vector<std::string>& path, size_t n) {
  const TIWTreeViewItem* at = &item;
  for (size_t k = n; k-- > 0; at = at->Parent())
    if (!at || SecItemName(*at) != path[k]) return false;
  return at == nullptr;
}

bool HasPath(const TIWTreeViewItem& item, const std::vector<std::string>& path) {
  return HasPath(item, path, path.size());
}

// Walks the tree's items in position order, made or standing as keys, calling
// f(path matches, id) for each whose names are `path`, until f returns false. An item that
// stands as a key is given by its id, made only if f asks for it by returning false.
template <class F>
void WalkPath(const TIWTreeView& tree, const std::vector<std::string>& path, F&& f) {
  const TSecItemMaker* maker = TSecItemMaker::Find(tree);
  tree.Items().Walk(
      [&](TIWTreeViewItem& item) { return !HasPath(item, path) || f(item.Id()); },
      [&](TIWTreeViewItem& parent, std::uint32_t firstId, std::span<const std::uint32_t> keys) {
        if (!maker || path.empty() || !HasPath(parent, path, path.size() - 1)) return true;
        for (size_t k = 0; k < keys.size(); ++k)
          if (maker->Name(keys[k]) == path.back() && !f(firstId + static_cast<std::uint32_t>(k)))
            return false;
        return true;
      },
      [&](std::uint32_t id, std::uint32_t key, const std::uint32_t* children, size_t count) {
        if (!maker || path.empty() || path.size() > 2 || maker->Name(key) != path.front())
          return true;
        if (path.size() == 1) return f(id);
        for (size_t k = 0; k < count; ++k)
          if (maker->Name(children[k]) == path.back() && !f(id + 1 + static_cast<std::uint32_t>(k)))
            return false;
        return true;
      });
}

}  // namespace

TIWTreeViewItem* FindSecTopItem(const TIWTreeView& tree, const std::string& name) {
  std::uint32_t found = 0;
  WalkPath(tree, {name}, [&](std::uint32_t id) {
    found = id;
    return false;
  });
  return found ? tree.Items().FindById(found) : nullptr;
}

TSecItemKey SecItemKeyOf(const TIWTreeViewItem& item) {
  TSecItemKey key;
  for (const TIWTreeViewItem* at = &item; at; at = at->Parent())
    key.Path.push_back(SecItemName(*at));
  std::reverse(key.Path.begin(), key.Path.end());
  key.Id = item.Id();
  WalkPath(*item.TreeView(), key.Path, [&](std::uint32_t id) {
    if (id == item.Id()) return false;
    ++key.Occurrence;
    return true;
  });
  return key;
}

TIWTreeViewItem* FindSecItem(const TIWTreeView& tree, const TSecItemKey& key) {
  const TIWTreeViewItems& items = tree.Items();
  if (TIWTreeViewItem* kept = items.FindById(key.Id); kept && HasPath(*kept, key.Path)) return kept;
  std::uint32_t found = 0;
  int seen = 0;
  WalkPath(tree, key.Path, [&](std::uint32_t id) {
    if (seen++ < key.Occurrence) return true;
    found = id;
    return false;
  });
  return found ? items.FindById(found) : nullptr;
}

void TTreeViewSink::Clear() {
  FParents = {};
  FTopKey = -1;
  FTopsMade = false;
  FTree.Items().Clear();
  FMaker.Reset();
}

const std::string& TTreeViewSink::PlainCaption(int index) const {
  std::uint32_t key = 0;
  if (FTree.Items().KeyAt(index, key)) return FMaker.Name(key);
  return SecItemName(*FTree.Items().Items(index));
}

int TTreeViewSink::Add(int parent, std::string name, TSecItemLook look) {
  TSecItemMaker& maker = FMaker;
  const bool keyable = maker.Keyable(look);
  return AddKey(parent, keyable ? maker.Key(name, look) : 0, keyable, name, look);
}

void TTreeViewSink::Replay(const TSecTreeRecording& recording) {
  TSecItemMaker& maker = FMaker;
  TIWTreeViewItems& items = FTree.Items();
  const bool samePool = &maker.Pool() == recording.Names.get();
  if (samePool && recording.TopKeys && items.Count() == 0) {
    const auto& tops = *recording.TopKeys;
    items.ShareDeferredTops(tops.Keys, tops.ChildEnds, tops.ChildKeys);
    const std::vector<std::uint32_t>& ends = *tops.ChildEnds;
    if (const size_t n = ends.size(); n > 0 && items.LastIsTopKey()) {
      const std::uint32_t lastChildren = ends[n - 1] - (n > 1 ? ends[n - 2] : 0);
      FTopKey = items.Count() - 1 - static_cast<int>(lastChildren);
    }
    return;
  }
  if (samePool && recording.ChildRuns) {
    const auto& runs = *recording.ChildRuns;
    for (size_t r = 0, begin = 0; r < runs.Parents.size(); begin = runs.Ends[r++]) {
      const int parent = runs.Parents[r];
      if (std::uint32_t k = 0; !FTopsMade && items.KeyAt(parent, k)) {
        // As AddKey does for children of rows added before others.
        items.MakeTopItems();
        FTopsMade = true;
      }
      items.ShareDeferredChildren(FParents.At(FTree, parent), runs.Keys, begin, runs.Ends[r]);
    }
    FTopKey = -1;
    return;
  }
  const std::vector<int> lookIds = recording.KeyLooks();
  // Numbered in another pool: each name is looked up once.
  std::vector<std::uint32_t> ids;  // +1; 0: not looked up yet
  for (const TSecTreeRecording::TAdd& add : recording.Adds) {
    const std::string& name = recording.Names->Name(add.Name);
    const TSecItemLook look = recording.Looks[add.Look];
    const int lookId = lookIds[add.Look];
    if (lookId < 0) {
      AddKey(add.Parent, 0, false, name, look);
      continue;
    }
    std::uint32_t id = add.Name;
    if (!samePool) {
      if (ids.size() <= add.Name) ids.resize(add.Name + 1, 0);
      std::uint32_t& known = ids[add.Name];
      if (known == 0) known = maker.NameId(name) + 1;
      id = known - 1;
    }
    AddKey(add.Parent, id << 2 | static_cast<std::uint32_t>(lookId), true, name, look);
  }
}

int TTreeViewSink::AddKey(int parent, std::uint32_t key, bool keyable, const std::string& name,
                          TSecItemLook look) {
  TIWTreeViewItems& items = FTree.Items();
  if (keyable) {
    const int index = items.Count();
    if (parent < 0) {
      items.AddDeferred(nullptr, key);
      // Made at once when the tree's filter cannot be asked of keys.
      FTopKey = items.LastIsTopKey() ? index : -1;
      return index;
    }
    if (parent == FTopKey && items.LastIsTopKey()) {
      items.AddDeferredChild(key);
      return index;
    }
  }
  if (parent < 0) {
    FTopKey = -1;
  } else if (std::uint32_t k = 0; !FTopsMade && parent != FTopKey && items.KeyAt(parent, k)) {
    // Children of a row added before others (a group's members, after every group): the
    // top-level rows are made in one go rather than one split of their run each.
    items.MakeTopItems();
    FTopsMade = true;
  }
  TIWTreeViewItem* under = FParents.At(FTree, parent);
  if (under && keyable) {
    const int index = items.Count();
    items.AddDeferred(under, key);
    return index;
  }
  return AppendSecItem(FTree, under, name, look);
}

namespace {

bool LooksLike(const TIWTreeViewItem& item, const TSecTreeItem& want) {
  return item.ImageFileName() == want.Image[0] && item.ExpandedImageFileName() == want.Image[1] &&
         item.LeafImageFileName() == want.Image[2];
}

TSecItemLook LookOf(const TSecTreeItem& want) {
  return {want.Image[2], !want.Image[0].empty()};
}

}  // namespace

void ReconcileSecTree(TIWTreeView& tree, const TSecTreeModel& wanted) {
  TIWTreeViewItems& items = tree.Items();
  const std::vector<TSecTreeItem>& want = wanted.Items();
  const int have = items.Count();
  // Greedy: current item i is kept as wanted item j when it is what a rebuild would make
  // there (name, images, and a parent kept as j's parent). Kept items are then exactly
  // wanted[0, kept) in order, and wanted[kept, end) is added after them.
  std::vector<int> match(static_cast<size_t>(have), -1);
  int kept = 0;
  for (int i = 0; i < have && kept < static_cast<int>(want.size()); ++i) {
    const TIWTreeViewItem& item = *items.Items(i);
    const TSecTreeItem& w = want[static_cast<size_t>(kept)];
    const TIWTreeViewItem* parent = item.Parent();
    const bool parentKept =
        parent ? w.Parent >= 0 && match[static_cast<size_t>(items.IndexOf(parent))] == w.Parent
               : w.Parent < 0;
    if (parentKept && SecItemName(item) == w.PlainCaption && LooksLike(item, w))
      match[static_cast<size_t>(i)] = kept++;
  }
  // Items that go, topmost only (freeing an item frees its children; a kept item's parent is
  // always kept).
  std::vector<TIWTreeViewItem*> going;
  for (int i = have - 1; i >= 0; --i) {
    TIWTreeViewItem* item = items.Items(i);
    if (match[static_cast<size_t>(i)] >= 0) continue;
    const TIWTreeViewItem* parent = item->Parent();
    if (parent && match[static_cast<size_t>(items.IndexOf(parent))] < 0) continue;
    going.push_back(item);
  }
  // Each free shifts the collection; past a few, starting afresh is cheaper.
  if (going.size() > 64 && going.size() * 8 > static_cast<size_t>(have)) {
    items.Clear();
  } else {
    for (TIWTreeViewItem* item : going) item->Free();
    for (int k = 0; k < items.Count(); ++k) {
      TIWTreeViewItem& item = *items.Items(k);
      const TSecTreeItem& w = want[static_cast<size_t>(k)];
      item.SetCaption(w.Caption);
      if (item.Font().Color() != clNone) item.Font().SetColor(clNone);
      if (item.Name() != w.Name) item.SetName(w.Name);
      if (item.Expanded()) item.SetExpanded(false);
    }
  }
  TSecParentCache parents;
  for (int k = items.Count(); k < static_cast<int>(want.size()); ++k) {
    const TSecTreeItem& w = want[static_cast<size_t>(k)];
    AppendSecItem(tree, parents.At(tree, w.Parent), w.PlainCaption, LookOf(w));
  }
  // A rebuild discards every item, and with it the tree's selected item.
  tree.SetSelected(nullptr);
}

// --- TReconcilingSink -----------------------------------------------------------------------

namespace {

// True when name is prefix followed by index in decimal.
bool IsItemName(const std::string& name, const std::string& prefix, int index) {
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, index);
  const size_t n = static_cast<size_t>(end - digits);
  return name.size() == prefix.size() + n && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(prefix.size(), n, digits, n) == 0;
}

}  // namespace

TReconcilingSink::TReconcilingSink(TIWTreeView& tree)
    : FTree(tree), FMaker(TSecItemMaker::Of(tree)), FPrefix(tree.HTMLName()) {}

void TReconcilingSink::Clear() {
  const TIWTreeViewItems& items = FTree.Items();
  FCurrent.clear();
  FSlotChildren.clear();
  FLastParent = nullptr;
  FLastParentMatch = -1;
  FCurrent.reserve(static_cast<size_t>(items.MadeCount()));
  items.Walk(
      [&](TIWTreeViewItem& item) {
        FCurrent.push_back({&item, item.Id(), 0, 0, 0});
        return true;
      },
      [](TIWTreeViewItem&, std::uint32_t, std::span<const std::uint32_t>) { return true; },
      [&](std::uint32_t id, std::uint32_t key, const std::uint32_t* children, size_t count) {
        FCurrent.push_back({nullptr, id, key, static_cast<std::uint32_t>(FSlotChildren.size()),
                            static_cast<std::uint32_t>(count)});
        FSlotChildren.insert(FSlotChildren.end(), children, children + count);
        return true;
      });
  if (items.Count() == 0) FMaker.Reset();
  FMatch.assign(FCurrent.size(), -1);
  FCursor = 0;
  FAppending = false;
  FWanted.clear();
  FWanted.reserve(FCurrent.size());
  FKeys.clear();
  FIds.clear();
  FParents.clear();
  FLooks.clear();
  FKeptParent = -1;
  FKeptChildren.clear();
  FNewTopKey = -1;
  FRecording = nullptr;
}

const std::string& TReconcilingSink::PlainCaption(int index) const {
  const TIWTreeViewItem* item = FWanted[static_cast<size_t>(index)];
  return item ? SecItemName(*item) : FMaker.Name(FKeys[static_cast<size_t>(index)]);
}

size_t TReconcilingSink::CurrentSlot(std::uint32_t id) const {
  return static_cast<size_t>(
      std::lower_bound(FCurrent.begin(), FCurrent.end(), id,
                       [](const TSlot& a, std::uint32_t v) { return a.Id < v; }) -
      FCurrent.begin());
}

bool TReconcilingSink::Matches(const TSlot& slot, int parent, const std::string& name,
                               TSecItemLook look) const {
  if (!slot.Item) {
    // A key names the name and the look: the same pool numbers both the same.
    if (FKnownKey != kNoKey) return parent < 0 && slot.Key == FKnownKey;
    if (parent >= 0 || FMaker.Name(slot.Key) != name) return false;
    const TSecItemLook had = FMaker.Look(slot.Key);
    return had.Branch == look.Branch && had.ImageUrl == look.ImageUrl;
  }
  const TIWTreeViewItem& item = *slot.Item;
  const TIWTreeViewItem* p = item.Parent();
  if (!p) {
    if (parent >= 0) return false;
  } else {
    if (parent < 0) return false;
    // Children follow their parent, so the last parent looked up is nearly always the one
    // asked for again.
    if (p != FLastParent) {
      FLastParent = p;
      FLastParentMatch = FMatch[CurrentSlot(p->Id())];
    }
    if (FLastParentMatch != parent) return false;
  }
  if (SecItemName(item) != name) return false;
  const std::string_view url = look.ImageUrl;
  return item.LeafImageFileName() == url &&
         (look.Branch ? item.ImageFileName() == url && item.ExpandedImageFileName() == url
                      : item.ImageFileName().empty() && item.ExpandedImageFileName().empty());
}

void TReconcilingSink::Reset(TIWTreeViewItem& item, int index, const std::string& name) {
  if (NeedsHtmlEscape(name))
    item.SetCaption(HtmlEscape(name));
  else if (item.Caption() != name)
    item.SetCaption(name);
  if (item.Font().Color() != clNone) item.Font().SetColor(clNone);
  if (!IsItemName(item.Name(), FPrefix, index)) item.SetName(FPrefix + std::to_string(index));
  if (item.Expanded()) item.SetExpanded(false);
}

TIWTreeViewItem* TReconcilingSink::WantedItem(int index) {
  TIWTreeViewItem*& item = FWanted[static_cast<size_t>(index)];
  if (!item && FIds[static_cast<size_t>(index)] != 0)
    item = FTree.Items().FindById(FIds[static_cast<size_t>(index)]);
  return item;
}

int TReconcilingSink::Add(int parent, std::string name, TSecItemLook look) {
  return AddNamed(parent, name, look);
}

void TReconcilingSink::Replay(const TSecTreeRecording& recording) {
  if (&FMaker.Pool() != recording.Names.get()) {
    TSecTreeSink::Replay(recording);
    return;
  }
  const bool whole = FParents.empty();
  const std::vector<int> lookIds = recording.KeyLooks();
  struct TForget {
    std::uint32_t& Key;
    ~TForget() { Key = kNoKey; }
  } forget{FKnownKey};
  auto one = [&](size_t a) {
    const TSecTreeRecording::TAdd& add = recording.Adds[a];
    const int lookId = lookIds[add.Look];
    FKnownKey = lookId < 0 ? kNoKey : add.Name << 2 | static_cast<std::uint32_t>(lookId);
    AddNamed(add.Parent, recording.Names->Name(add.Name), recording.Looks[add.Look]);
  };
  if (whole && recording.TopKeys) {
    const size_t n = recording.Adds.size();
    FParents.reserve(n);
    FLooks.reserve(n);
    FWanted.reserve(n);
    FKeys.reserve(n);
    FIds.reserve(n);
    // Row by row: one the tree holds as the same key with the same children is kept in one
    // go, the others are added one by one.
    const std::vector<std::uint32_t>& ends = *recording.TopKeys->ChildEnds;
    size_t add = 0;
    for (size_t row = 0; row < ends.size(); ++row) {
      const size_t next = add + 1 + ends[row] - (row == 0 ? 0 : ends[row - 1]);
      SettleKeptKeys();
      if (FAppending || !KeepSameTopKey(recording, row, add))
        for (; add < next; ++add) one(add);
    }
  } else {
    for (size_t a = 0; a < recording.Adds.size(); ++a) one(a);
  }
  if (whole) FRecording = &recording;
}

bool TReconcilingSink::KeepSameTopKey(const TSecTreeRecording& recording, size_t row, size_t& add) {
  const std::vector<std::uint32_t>& ends = *recording.TopKeys->ChildEnds;
  const std::vector<std::uint32_t>& children = *recording.TopKeys->ChildKeys;
  if (FCursor >= FCurrent.size()) return false;
  const TSlot& slot = FCurrent[FCursor];
  const std::uint32_t key = (*recording.TopKeys->Keys)[row];
  const std::uint32_t c0 = row == 0 ? 0 : ends[row - 1], c1 = ends[row];
  if (slot.Item || slot.Key != key || slot.ChildCount != c1 - c0 ||
      !std::equal(children.begin() + c0, children.begin() + c1,
                  FSlotChildren.begin() + slot.ChildBegin))
    return false;
  // What the adds one by one would leave: the slot matched, the children's keys the ones it
  // has, nothing kept waiting to be settled.
  const int index = static_cast<int>(FParents.size());
  FMatch[FCursor++] = index;
  auto keep = [&](int parent, std::uint32_t k, std::uint32_t id) {
    FParents.push_back(parent);
    FLooks.push_back(recording.Looks[recording.Adds[add++].Look]);
    FWanted.push_back(nullptr);
    FKeys.push_back(k);
    FIds.push_back(id);
  };
  keep(-1, key, slot.Id);
  for (std::uint32_t c = c0; c < c1; ++c) keep(index, children[c], 0);
  return true;
}

int TReconcilingSink::AddNamed(int parent, const std::string& name, TSecItemLook look) {
  const int index = static_cast<int>(FParents.size());
  if (parent >= 0 && parent == FKeptParent && FMaker.Keyable(look)) {
    FParents.push_back(parent);
    FLooks.push_back(look);
    FWanted.push_back(nullptr);
    // Nearly always the key the child had: taken from there, the name is not looked up.
    const size_t k = FKeptChildren.size();
    const bool same =
        k < FKeptHaveCount &&
        (FKnownKey != kNoKey ? FKeptHave[k] == FKnownKey
                             : FMaker.Name(FKeptHave[k]) == name && [&] {
                                 const TSecItemLook had = FMaker.Look(FKeptHave[k]);
                                 return had.Branch == look.Branch && had.ImageUrl == look.ImageUrl;
                               }());
    FKeys.push_back(same ? FKeptHave[k] : KeyOf(name, look));
    FIds.push_back(0);
    FKeptChildren.push_back(index);
    return index;
  }
  SettleKeptKeys();
  FParents.push_back(parent);
  FLooks.push_back(look);
  FWanted.push_back(nullptr);
  FKeys.push_back(0);
  FIds.push_back(0);
  Place(index, parent, name, look);
  return index;
}

void TReconcilingSink::Place(int index, int parent, const std::string& name, TSecItemLook look) {
  const size_t at = static_cast<size_t>(index);
  while (!FAppending && FCursor < FCurrent.size()) {
    TSlot& slot = FCurrent[FCursor];
    if (Matches(slot, parent, name, look)) {
      FMatch[FCursor] = index;
      if (!slot.Item) {
        // A top-level key kept as it is, unless its children differ.
        FKeys[at] = slot.Key;
        FIds[at] = slot.Id;
        FKeptParent = index;
        FKeptSlot = FCursor++;
        FKeptHave = FSlotChildren.data() + slot.ChildBegin;
        FKeptHaveCount = slot.ChildCount;
        return;
      }
      TIWTreeViewItem* item = slot.Item;
      if (item == FLastParent) FLastParentMatch = index;
      ++FCursor;
      Reset(*item, index, name);
      FWanted[at] = item;
      if (item->HasDeferredChildren()) {
        FKeptParent = index;
        FKeptSlot = FCursor - 1;
        const std::span<const std::uint32_t> have = FTree.Items().DeferredKeys(*item);
        FKeptHave = have.data();
        FKeptHaveCount = have.size();
      }
      return;
    }
    ++FCursor;  // goes
  }
  FAppending = true;
  TIWTreeViewItems& items = FTree.Items();
  if (parent < 0) {
    FNewTopKey = -1;
    if (FMaker.Keyable(look)) {
      const std::uint32_t key = KeyOf(name, look);
      const std::uint32_t id = items.NextId();
      items.AddDeferred(nullptr, key);
      FKeys[at] = key;
      if (items.LastIsTopKey()) {
        FIds[at] = id;
        FNewTopKey = index;
      } else {
        FWanted[at] = items.FindMade(id);
      }
      return;
    }
  } else if (parent == FNewTopKey && FMaker.Keyable(look) && items.LastIsTopKey()) {
    const std::uint32_t key = KeyOf(name, look);
    items.AddDeferredChild(key);
    FKeys[at] = key;
    return;
  }
  TIWTreeViewItem* under = nullptr;
  if (parent >= 0) {
    under = WantedItem(parent);
    if (!under) throw EListError("A tree item's parent must not itself stand as a child key");
    if (FMaker.Keyable(look) && items.CanDefer(*under)) {
      const std::uint32_t key = KeyOf(name, look);
      items.AddDeferred(under, key);
      FKeys[at] = key;
      return;
    }
  }
  TIWTreeViewItem* item = items.Add(under);
  SetUpSecTreeItem(FPrefix, *item, index, name, look);
  FWanted[at] = item;
}

void TReconcilingSink::SettleKeptKeys() {
  if (FKeptParent < 0) return;
  const int parentIndex = FKeptParent;
  std::vector<int> children = std::move(FKeptChildren);
  FKeptChildren.clear();
  FKeptParent = -1;
  TIWTreeViewItems& items = FTree.Items();
  TSlot& slot = FCurrent[FKeptSlot];
  bool same = FKeptHaveCount == children.size();
  for (size_t k = 0; same && k < children.size(); ++k)
    same = FKeptHave[k] == FKeys[static_cast<size_t>(children[k])];
  FKeptHave = nullptr;
  FKeptHaveCount = 0;
  if (same) return;
  // The key's item is made, its children standing as keys under it.
  TIWTreeViewItem* parent = WantedItem(parentIndex);
  if (!slot.Item) {
    // Made where the tree stands now: named for where the rebuild puts it.
    Reset(*parent, parentIndex, FMaker.Name(slot.Key));
    slot.Item = parent;
    slot.ChildCount = 0;
  }
  if (children.empty()) {
    items.DropDeferred(parent);
    return;
  }
  // Made now, they join the current items in their places (by id) to be matched as made ones.
  items.MakeChildren(*parent);
  for (int c = 0; c < parent->ChildCount(); ++c) {
    TIWTreeViewItem* child = parent->Child(c);
    const size_t at = CurrentSlot(child->Id());
    if (at < FCurrent.size() && FCurrent[at].Item == child) continue;
    FCurrent.insert(FCurrent.begin() + static_cast<std::ptrdiff_t>(at),
                    TSlot{child, child->Id(), 0, 0, 0});
    FMatch.insert(FMatch.begin() + static_cast<std::ptrdiff_t>(at), -1);
    if (at < FCursor) ++FCursor;
  }
  FLastParent = nullptr;
  for (int c : children) {
    const std::uint32_t key = FKeys[static_cast<size_t>(c)];
    Place(c, parentIndex, FMaker.Name(key), FMaker.Look(key));
  }
}

void TReconcilingSink::Commit() {
  SettleKeptKeys();
  // Topmost items and keys that go, last first (freeing an item frees its children; a kept
  // item's parent is always kept).
  std::vector<std::uint32_t> going;
  for (size_t i = FCurrent.size(); i-- > 0;) {
    if (FMatch[i] >= 0) continue;
    const TIWTreeViewItem* parent = FCurrent[i].Item ? FCurrent[i].Item->Parent() : nullptr;
    if (parent && FMatch[CurrentSlot(parent->Id())] < 0) continue;
    going.push_back(FCurrent[i].Id);
  }
  TIWTreeViewItems& items = FTree.Items();
  if (going.size() > 64 && going.size() * 8 > FCurrent.size() && FRecording &&
      FRecording->TopKeys && FParents.size() == FRecording->Adds.size()) {
    // Most rows go: the recording, taken in as keys, is the tree a rebuild makes.
    items.Clear();
    TTreeViewSink sink(FTree);
    sink.Replay(*FRecording);
  } else if (going.size() > 64 && going.size() * 8 > FCurrent.size()) {
    // Freeing one by one shifts the collection each time: rebuild from scratch instead.
    TSecTreeModel model(FPrefix);
    for (size_t k = 0; k < FParents.size(); ++k)
      model.Add(FParents[k], PlainCaption(static_cast<int>(k)), FLooks[k]);
    items.Clear();
    FMaker.Reset();
    TTreeViewSink sink(FTree);
    for (const TSecTreeItem& w : model.Items()) sink.Add(w.Parent, w.PlainCaption, LookOf(w));
  } else {
    for (std::uint32_t id : going)
      if (!items.DropTopKey(id))
        if (TIWTreeViewItem* item = items.FindMade(id)) item->Free();
  }
  FTree.SetSelected(nullptr);
  FRecording = nullptr;
  FCurrent.clear();
  FSlotChildren.clear();
  FMatch.clear();
  FWanted.clear();
  FKeys.clear();
  FIds.clear();
  FParents.clear();
  FLooks.clear();
}
