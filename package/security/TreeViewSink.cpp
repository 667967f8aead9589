#include "package/security/TreeViewSink.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace {

// Marks the items set up here, so that reading a name needs no dynamic cast: it is asked for
// once per item in every rebuild. (Only this file sets up items of the form's trees.)
constexpr int kSecItemTag = 0x5ec17e;

bool NeedsEscape(const std::string& s) {
  for (char c : s) switch (c) {
      case '&':
      case '<':
      case '>':
      case '"':
      case '\'':
        return true;
      default:
        break;
    }
  return false;
}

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
  item.SetCaption(NeedsEscape(name) ? HtmlEscape(name) : name);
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
  for (int i = 0; i < 4; ++i)
    if (kKeyLooks[i].Branch == look.Branch && kKeyLooks[i].ImageUrl == look.ImageUrl) return i;
  return -1;
}

std::uint32_t TSecItemMaker::Key(const std::string& name, TSecItemLook look) {
  auto [it, fresh] = FIds.try_emplace(name, static_cast<std::uint32_t>(FNames.size()));
  if (fresh) FNames.push_back(&it->first);
  return it->second << 2 | static_cast<std::uint32_t>(LookId(look));
}

TSecItemLook TSecItemMaker::Look(std::uint32_t key) const {
  return kKeyLooks[key & 3];
}

void TSecItemMaker::MakeItem(TIWTreeViewItem& item, std::uint32_t key) {
  SetUpSecTreeItem(FPrefix, item, item.Index(), Name(key), Look(key));
  if (FOnMade) FOnMade(item);
}

void TSecItemMaker::Reset() {
  FIds.clear();
  FNames.clear();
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
      [&](TIWTreeViewItem& parent, std::uint32_t firstId, const std::vector<std::uint32_t>& keys) {
        if (!maker || path.empty() || !HasPath(parent, path, path.size() - 1)) return true;
        for (size_t k = 0; k < keys.size(); ++k)
          if (maker->Name(keys[k]) == path.back() && !f(firstId + static_cast<std::uint32_t>(k)))
            return false;
        return true;
      });
}

}  // namespace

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
  FTree.Items().Clear();
  TSecItemMaker::Of(FTree).Reset();
}

int TTreeViewSink::Add(int parent, std::string name, TSecItemLook look) {
  return AppendSecItem(FTree, FParents.At(FTree, parent), name, look);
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
  FLastParent = nullptr;
  FLastParentMatch = -1;
  FCurrent.reserve(static_cast<size_t>(items.MadeCount()));
  for (int k = 0; k < items.MadeCount(); ++k) FCurrent.push_back(items.Made(k));
  if (items.Count() == 0) FMaker.Reset();
  FMatch.assign(FCurrent.size(), -1);
  FCursor = 0;
  FAppending = false;
  FWanted.clear();
  FWanted.reserve(FCurrent.size());
  FKeys.clear();
  FParents.clear();
  FLooks.clear();
  FKeptParent = -1;
  FKeptChildren.clear();
}

const std::string& TReconcilingSink::PlainCaption(int index) const {
  const TIWTreeViewItem* item = FWanted[static_cast<size_t>(index)];
  return item ? SecItemName(*item) : FMaker.Name(FKeys[static_cast<size_t>(index)]);
}

size_t TReconcilingSink::CurrentSlot(const TIWTreeViewItem& item) const {
  return static_cast<size_t>(
      std::lower_bound(FCurrent.begin(), FCurrent.end(), item.Id(),
                       [](const TIWTreeViewItem* a, std::uint32_t id) { return a->Id() < id; }) -
      FCurrent.begin());
}

bool TReconcilingSink::Matches(const TIWTreeViewItem& item, int parent, const std::string& name,
                               TSecItemLook look) const {
  const TIWTreeViewItem* p = item.Parent();
  if (!p) {
    if (parent >= 0) return false;
  } else {
    if (parent < 0) return false;
    // Children follow their parent, so the last parent looked up is nearly always the one
    // asked for again.
    if (p != FLastParent) {
      FLastParent = p;
      FLastParentMatch = FMatch[CurrentSlot(*p)];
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
  if (NeedsEscape(name))
    item.SetCaption(HtmlEscape(name));
  else if (item.Caption() != name)
    item.SetCaption(name);
  if (item.Font().Color() != clNone) item.Font().SetColor(clNone);
  if (!IsItemName(item.Name(), FPrefix, index)) item.SetName(FPrefix + std::to_string(index));
  if (item.Expanded()) item.SetExpanded(false);
}

int TReconcilingSink::Add(int parent, std::string name, TSecItemLook look) {
  const int index = static_cast<int>(FParents.size());
  if (parent >= 0 && parent == FKeptParent && FMaker.Keyable(look)) {
    FParents.push_back(parent);
    FLooks.push_back(look);
    FWanted.push_back(nullptr);
    FKeys.push_back(FMaker.Key(name, look));
    FKeptChildren.push_back(index);
    return index;
  }
  SettleKeptKeys();
  FParents.push_back(parent);
  FLooks.push_back(look);
  FWanted.push_back(nullptr);
  FKeys.push_back(0);
  Place(index, parent, name, look);
  return index;
}

void TReconcilingSink::Place(int index, int parent, const std::string& name, TSecItemLook look) {
  while (!FAppending && FCursor < FCurrent.size()) {
    TIWTreeViewItem* item = FCurrent[FCursor];
    if (Matches(*item, parent, name, look)) {
      if (item == FLastParent) FLastParentMatch = index;
      FMatch[FCursor++] = index;
      Reset(*item, index, name);
      FWanted[static_cast<size_t>(index)] = item;
      if (item->HasDeferredChildren()) FKeptParent = index;
      return;
    }
    ++FCursor;  // goes
  }
  FAppending = true;
  TIWTreeViewItem* under = nullptr;
  if (parent >= 0) {
    under = FWanted[static_cast<size_t>(parent)];
    if (!under) throw EListError("A tree item's parent must not itself stand as a key");
    if (FMaker.Keyable(look) && FTree.Items().CanDefer(*under)) {
      const std::uint32_t key = FMaker.Key(name, look);
      FTree.Items().AddDeferred(under, key);
      FKeys[static_cast<size_t>(index)] = key;
      return;
    }
  }
  TIWTreeViewItem* item = FTree.Items().Add(under);
  SetUpSecTreeItem(FPrefix, *item, index, name, look);
  FWanted[static_cast<size_t>(index)] = item;
}

void TReconcilingSink::SettleKeptKeys() {
  if (FKeptParent < 0) return;
  const int parentIndex = FKeptParent;
  TIWTreeViewItem* parent = FWanted[static_cast<size_t>(parentIndex)];
  std::vector<int> children = std::move(FKeptChildren);
  FKeptChildren.clear();
  FKeptParent = -1;
  TIWTreeViewItems& items = FTree.Items();
  const std::vector<std::uint32_t>& have = items.DeferredKeys(*parent);
  bool same = have.size() == children.size();
  for (size_t k = 0; same && k < children.size(); ++k)
    same = have[k] == FKeys[static_cast<size_t>(children[k])];
  if (same) return;
  if (children.empty()) {
    items.DropDeferred(parent);
    return;
  }
  // Made now, they join the current items in their places (by id) to be matched as made ones.
  items.MakeChildren(*parent);
  for (int c = 0; c < parent->ChildCount(); ++c) {
    TIWTreeViewItem* child = parent->Child(c);
    const size_t at = CurrentSlot(*child);
    if (at < FCurrent.size() && FCurrent[at] == child) continue;
    FCurrent.insert(FCurrent.begin() + static_cast<std::ptrdiff_t>(at), child);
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
  // Topmost items that go, last first (freeing an item frees its children; a kept item's
  // parent is always kept).
  std::vector<TIWTreeViewItem*> going;
  for (size_t i = FCurrent.size(); i-- > 0;) {
    if (FMatch[i] >= 0) continue;
    const TIWTreeViewItem* parent = FCurrent[i]->Parent();
    if (parent && FMatch[CurrentSlot(*parent)] < 0) continue;
    going.push_back(FCurrent[i]);
  }
  if (going.size() > 64 && going.size() * 8 > FCurrent.size()) {
    // Freeing one by one shifts the collection each time: rebuild from scratch instead.
    TSecTreeModel model(FPrefix);
    for (size_t k = 0; k < FParents.size(); ++k)
      model.Add(FParents[k], PlainCaption(static_cast<int>(k)), FLooks[k]);
    FTree.Items().Clear();
    FMaker.Reset();
    ReconcileSecTree(FTree, model);
  } else {
    for (TIWTreeViewItem* item : going) item->Free();
    FTree.SetSelected(nullptr);
  }
  FCurrent.clear();
  FMatch.clear();
  FWanted.clear();
  FKeys.clear();
  FParents.clear();
  FLooks.clear();
}
