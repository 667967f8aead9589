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

// True when the names from the item's top-level ancestor down to it are `path`.
bool HasPath(const TIWTreeViewItem& item, const std::vector<std::string>& path) {
  const TIWTreeViewItem* at = &item;
  for (size_t k = path.size(); k-- > 0; at = at->Parent())
    if (!at || SecItemName(*at) != path[k]) return false;
  return at == nullptr;
}

}  // namespace

TSecItemKey SecItemKeyOf(const TIWTreeViewItem& item) {
  TSecItemKey key;
  for (const TIWTreeViewItem* at = &item; at; at = at->Parent())
    key.Path.push_back(SecItemName(*at));
  std::reverse(key.Path.begin(), key.Path.end());
  key.Id = item.Id();
  const TIWTreeViewItems& items = item.TreeView()->Items();
  for (int i = 0, end = item.Index(); i < end; ++i)
    if (HasPath(*items.Items(i), key.Path)) ++key.Occurrence;
  return key;
}

TIWTreeViewItem* FindSecItem(const TIWTreeView& tree, const TSecItemKey& key) {
  const TIWTreeViewItems& items = tree.Items();
  if (TIWTreeViewItem* kept = items.FindById(key.Id); kept && HasPath(*kept, key.Path)) return kept;
  for (int i = 0, seen = 0; i < items.Count(); ++i) {
    TIWTreeViewItem* item = items.Items(i);
    if (HasPath(*item, key.Path) && seen++ == key.Occurrence) return item;
  }
  return nullptr;
}

int TTreeViewSink::Add(int parent, std::string name, TSecItemLook look) {
  TIWTreeViewItem* under = parent >= 0 ? FTree.Items().Items(parent) : nullptr;
  TIWTreeViewItem* item = FTree.Items().Add(under);
  const int index = FTree.Items().Count() - 1;
  SetUpSecTreeItem(FPrefix, *item, index, name, look);
  return index;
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
  const std::string prefix = tree.HTMLName();
  for (int k = items.Count(); k < static_cast<int>(want.size()); ++k) {
    const TSecTreeItem& w = want[static_cast<size_t>(k)];
    TIWTreeViewItem* parent = w.Parent >= 0 ? items.Items(w.Parent) : nullptr;
    SetUpSecTreeItem(prefix, *items.Add(parent), k, w.PlainCaption, LookOf(w));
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

TReconcilingSink::TReconcilingSink(TIWTreeView& tree) : FTree(tree), FPrefix(tree.HTMLName()) {}

void TReconcilingSink::Clear() {
  const TIWTreeViewItems& items = FTree.Items();
  FCurrent.clear();
  FLastParent = nullptr;
  FLastParentMatch = -1;
  FCurrent.reserve(static_cast<size_t>(items.Count()));
  for (int i = 0; i < items.Count(); ++i) FCurrent.push_back(items.Items(i));
  FMatch.assign(FCurrent.size(), -1);
  FCursor = 0;
  FAppending = false;
  FWanted.clear();
  FWanted.reserve(FCurrent.size());
  FParents.clear();
  FLooks.clear();
}

bool TReconcilingSink::Matches(const TIWTreeViewItem& item, int parent, const std::string& name,
                               TSecItemLook look) const {
  const TIWTreeViewItem* p = item.Parent();
  if (!p) {
    if (parent >= 0) return false;
  } else {
    if (parent < 0) return false;
    // Until Commit nothing is freed and appended items go last, so positions of the current
    // items are still those of FCurrent. Children follow their parent, so the last parent
    // looked up is nearly always the one asked for again.
    if (p != FLastParent) {
      FLastParent = p;
      FLastParentMatch = FMatch[static_cast<size_t>(FTree.Items().IndexOf(p))];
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
  const int index = static_cast<int>(FWanted.size());
  while (!FAppending && FCursor < FCurrent.size()) {
    TIWTreeViewItem* item = FCurrent[FCursor];
    if (Matches(*item, parent, name, look)) {
      if (item == FLastParent) FLastParentMatch = index;
      FMatch[FCursor++] = index;
      Reset(*item, index, name);
      FWanted.push_back(item);
      FParents.push_back(parent);
      FLooks.push_back(look);
      return index;
    }
    ++FCursor;  // goes
  }
  FAppending = true;
  TIWTreeViewItem* under = parent >= 0 ? FWanted[static_cast<size_t>(parent)] : nullptr;
  TIWTreeViewItem* item = FTree.Items().Add(under);
  SetUpSecTreeItem(FPrefix, *item, index, name, look);
  FWanted.push_back(item);
  FParents.push_back(parent);
  FLooks.push_back(look);
  return index;
}

void TReconcilingSink::Commit() {
  // Topmost items that go, last first (freeing an item frees its children; a kept item's
  // parent is always kept).
  std::vector<TIWTreeViewItem*> going;
  for (size_t i = FCurrent.size(); i-- > 0;) {
    if (FMatch[i] >= 0) continue;
    const TIWTreeViewItem* parent = FCurrent[i]->Parent();
    if (parent && FMatch[static_cast<size_t>(FTree.Items().IndexOf(parent))] < 0) continue;
    going.push_back(FCurrent[i]);
  }
  if (going.size() > 64 && going.size() * 8 > FCurrent.size()) {
    // Freeing one by one shifts the collection each time: rebuild from scratch instead.
    TSecTreeModel model(FPrefix);
    for (size_t k = 0; k < FWanted.size(); ++k)
      model.Add(FParents[k], SecItemName(*FWanted[k]), FLooks[k]);
    FTree.Items().Clear();
    ReconcileSecTree(FTree, model);
  } else {
    for (TIWTreeViewItem* item : going) item->Free();
    FTree.SetSelected(nullptr);
  }
  FCurrent.clear();
  FMatch.clear();
  FWanted.clear();
  FParents.clear();
  FLooks.clear();
}
