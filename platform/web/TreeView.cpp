#include "platform/web/TreeView.h"

#include <algorithm>
#include <charconv>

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

}  // namespace

// ---- TIWTreeViewItem

TIWTreeViewItem::TIWTreeViewItem(TIWTreeViewItems& owner, TIWTreeViewItem* parent, std::uint32_t id)
    : FOwner(owner), FParent(parent), FFont(this), FId(id) {}

TIWTreeViewItem::~TIWTreeViewItem() {
  FDestroying = true;
  // Children first, last first; they see this item going and leave its list alone.
  for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it) delete *it;
  FChildren.clear();
  if (FOwnsData) delete FData;
  if (FOwner.FClearing) return;
  const bool parentGoes = FParent && FParent->FDestroying;
  if (FParent && !parentGoes) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    if (siblings.empty()) FOwner.FTree.Mark(FParent, TIWTreeView::kRow);
  }
  FOwner.FTree.Forget(this, FSent && !parentGoes);
  auto& items = FOwner.FItems;
  auto it = std::lower_bound(items.begin(), items.end(), FId, IdLess);
  if (it != items.end() && *it == this) items.erase(it);
}

TIWTreeView* TIWTreeViewItem::TreeView() const {
  return &FOwner.FTree;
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
  if (url == FImages[which]) return;
  FImages[which] = url;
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
}

int TIWTreeViewItem::Index() const {
  return FOwner.IndexOf(this);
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
  FTree.Mark(item, TIWTreeView::kNew);
  if (parent) {
    parent->FChildren.push_back(item);
    if (parent->FSent && !parent->FHasGroup)
      FTree.Mark(parent, TIWTreeView::kReplace);
    else if (parent->FChildren.size() == 1)
      FTree.Mark(parent, TIWTreeView::kRow);
  }
  return item;
}

TIWTreeViewItem* TIWTreeViewItems::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[index];
}

void TIWTreeViewItems::Clear() {
  if (FItems.empty()) return;
  FClearing = true;
  // Top-level items take their children with them.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if (!(*it)->FParent) delete *it;
  FItems.clear();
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
  return it != FItems.end() && *it == item ? static_cast<int>(it - FItems.begin()) : -1;
}

TIWTreeViewItem* TIWTreeViewItems::FindById(std::uint32_t id) const {
  auto it = std::lower_bound(FItems.begin(), FItems.end(), id, IdLess);
  return it != FItems.end() && (*it)->Id() == id ? *it : nullptr;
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
          .Event("OnTreeItemClick", &TIWTreeView::OnTreeItemClick, &TIWTreeView::SetOnTreeItemClick)
          .Build();
  return info;
}

void TIWTreeView::SetSelected(TIWTreeViewItem* item) {
  if (item == FSelected) return;
  if (item && &item->FOwner != FItems.get())
    throw EListError("TIWTreeView.SetSelected: the item belongs to another tree");
  if (FSelected) Mark(FSelected, kRow);
  FSelected = item;
  if (FSelected) Mark(FSelected, kRow);
}

void TIWTreeView::Mark(TIWTreeViewItem* item, std::uint8_t change) {
  if (item->FOwner.FClearing || item->FDestroying) return;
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

std::string TIWTreeView::ItemId(const TIWTreeViewItem& item) const {
  return HTMLName() + "-" + std::to_string(item.Id());
}

// Rows are written by hand: a page may hold a hundred thousand of them. Ids are digits and
// image URLs and captions are what the application set (URLs escaped, captions markup).
void TIWTreeView::RenderRow(const TIWTreeViewItem& item, const std::string& prefix,
                            std::string& out) const {
  const std::string id = std::to_string(item.Id());
  const bool open = IsExpanded(item.Id());
  const bool selected = &item == FSelected;
  out += "<div id=\"";
  out += prefix;
  out += id;
  out += "-r\" class=\"zam-item";
  if (!item.HasChildren()) out += " zam-leaf";
  if (selected) out += " zam-sel";
  out += "\" role=\"treeitem\"";
  if (selected) out += " aria-selected=\"true\"";
  if (item.HasChildren()) out += open ? " aria-expanded=\"true\"" : " aria-expanded=\"false\"";
  out += '>';
  if (item.HasChildren()) out += "<span class=\"zam-exp\"></span>";
  if (FUseItemImages) {
    const std::string* img = item.HasChildren() ? &item.FImages[open ? 1 : 0] : &item.FImages[2];
    for (int i = 0; i < 3 && img->empty(); ++i) img = &item.FImages[i];
    if (!img->empty()) {
      out += "<img src=\"";
      AppendEscaped(out, *img);
      out += "\" alt=\"\"";
      if (FImageWidth != 16 || FImageHeight != 16)
        out += " width=\"" + std::to_string(FImageWidth) + "\" height=\"" +
               std::to_string(FImageHeight) + "\"";
      if (item.HasChildren() && !item.FImages[0].empty() && !item.FImages[1].empty() &&
          item.FImages[0] != item.FImages[1]) {
        THtml(out).Attr("data-closed", item.FImages[0]).Attr("data-open", item.FImages[1]);
      }
      out += '>';
    }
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

void TIWTreeView::RenderItem(const TIWTreeViewItem& item, const std::string& prefix,
                             std::string& out) const {
  const std::string id = std::to_string(item.Id());
  out += "<li id=\"";
  out += prefix;
  out += id;
  out += "\" role=\"none\">";
  RenderRow(item, prefix, out);
  item.FSent = true;
  item.FHasGroup = item.HasChildren();
  if (item.HasChildren()) {
    out += "<ul id=\"";
    out += prefix;
    out += id;
    out += "-c\" role=\"group\">";
    for (const TIWTreeViewItem* child : item.FChildren) RenderItem(*child, prefix, out);
    out += "</ul>";
  }
  out += "</li>";
}

void TIWTreeView::RenderHtml(TIWRenderContext& ctx) const {
  std::string cls = "zam-tree";
  if (FUseFrame) cls += " zam-frame";
  if (!FAutoIndent) cls += " zam-flat";
  if (!Enabled()) cls += " zam-disabled";
  ctx.OpenRoot(*this, "div", cls);
  ctx.Html().Attr("role", "tree").Attr("tabindex", 0).Attr("data-zam-tree", "1");
  if (!Hint().empty()) ctx.Html().Attr("aria-label", Hint());
  if (FOnTreeItemClick && Enabled()) ctx.Html().Attr("data-zam-ev", "item");
  ctx.Html().End();
  ctx.Html().Open("ul").Attr("id", HTMLName() + "-c").Attr("role", "none").End();
  // The items are the tree's own children: when only the shell is asked for they are left
  // out (their changes travel through RenderChanges).
  if (!ctx.SelfOnly()) {
    const std::string prefix = HTMLName() + "-";
    for (const TIWTreeViewItem* item : FItems->FItems)
      if (!item->FParent) RenderItem(*item, prefix, ctx.Out());
  }
  ctx.Html().Close("ul").Close("div");
}

void TIWTreeView::ApplyValue(const std::vector<std::string>& values) {
  // The ids of the expanded items, separated by commas. Unknown ids are dropped.
  std::vector<std::uint32_t> ids;
  std::string_view s = values.back();
  while (!s.empty()) {
    const std::size_t comma = s.find(',');
    const std::string_view part = s.substr(0, comma);
    std::uint32_t id = 0;
    if (ParseId(part, id) && FItems->FindById(id)) ids.push_back(id);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  FExpanded = std::move(ids);
}

bool TIWTreeView::HandleEvent(std::string_view kind, std::string_view arg) {
  if (kind != "item" || !FOnTreeItemClick) return false;
  std::uint32_t id = 0;
  if (!ParseId(arg, id)) return false;
  TIWTreeViewItem* item = FItems->FindById(id);
  if (!item) return false;
  FOnTreeItemClick(this, item);
  return true;
}

bool TIWTreeView::RenderChanges(std::string& out) {
  if (FCleared) return false;
  const std::size_t changes = FPending.size() + FRemoved.size();
  if (changes > 64 && changes > FItems->FItems.size() / 2) return false;
  const std::string name = HTMLName();
  const std::string prefix = name + "-";
  for (std::uint32_t id : FRemoved)
    out += "<li id=\"" + name + "-" + std::to_string(id) + "\" hx-swap-oob=\"delete\"></li>";
  auto coveredByAncestor = [](const TIWTreeViewItem* item) {
    for (const TIWTreeViewItem* p = item->FParent; p; p = p->FParent)
      if (p->FChanges & (kNew | kReplace)) return true;
    return false;
  };
  for (TIWTreeViewItem* item : FPending) {
    if (coveredByAncestor(item)) continue;
    if (item->FChanges & kNew) {
      // The page's morph extension makes every out-of-band swap insert the element itself
      // (not its children), so the item's own <li> carries the swap: a wrapping list would
      // land in the page as a list inside the list.
      const std::string target = item->FParent ? ItemId(*item->FParent) + "-c" : name + "-c";
      std::string li;
      RenderItem(*item, prefix, li);
      detail::TRenderer::AppendOob(out, std::move(li), "beforeend:#" + target);
    } else if (item->FChanges & kReplace) {
      std::string li;
      RenderItem(*item, prefix, li);
      detail::TRenderer::AppendOob(out, std::move(li), "outerHTML");
    } else {
      std::string row;
      RenderRow(*item, prefix, row);
      detail::TRenderer::AppendOob(out, std::move(row), "outerHTML");
    }
  }
  return true;
}

void TIWTreeView::Sent() {
  for (TIWTreeViewItem* item : FPending) item->FChanges = 0;
  FPending.clear();
  FRemoved.clear();
  FCleared = false;
}
