#include "package/security/EffectivePermissionsPanel.h"

#include "package/security/SecurityTrees.h"
#include "package/security/TreeViewSink.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/Html.h"
#include "platform/web/MakeControl.h"

namespace {

TIWTreeView* ListTree(TIWAppForm& form, const char* name, TIWControl* parent) {
  auto* t = MakeControl<TIWTreeView>(&form, name, parent);
  t->SetUseItemImages(true);
  t->SetImageWidth(16);
  t->SetImageHeight(16);
  t->SetUseFrame(true);
  return t;
}

TIWLabel* Heading(TIWAppForm& form, const char* name, TIWControl* parent) {
  auto* l = MakeControl<TIWLabel>(&form, name, parent);
  l->Font().SetBold(true);
  return l;
}

TIWRegion* Panel(TIWAppForm& form, const char* name, TIWControl* parent) {
  auto* r = MakeControl<TIWRegion>(&form, name, parent);
  r->SetLayout(rlVertical);
  r->SetVisible(false);
  return r;
}

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

TEffectivePermissionsPanel::TEffectivePermissionsPanel(TIWAppForm& form, TIWControl* userColumn,
                                                       TIWControl* permissionColumn) {
  FUserRegion = Panel(form, "rgUserAccess", userColumn);
  lbUserAccess = Heading(form, "lbUserAccess", FUserRegion);
  tvUserAccess = ListTree(form, "tvUserAccess", FUserRegion);
  FPermissionRegion = Panel(form, "rgPermissionHolders", permissionColumn);
  lbPermissionHolders = Heading(form, "lbPermissionHolders", FPermissionRegion);
  tvPermissionHolders = ListTree(form, "tvPermissionHolders", FPermissionRegion);
  // Each list is named, for screen readers, by the heading above it.
  lbUserAccess->SetFocusControl(tvUserAccess);
  lbPermissionHolders->SetFocusControl(tvPermissionHolders);
  tvUserAccess->SetOnTreeItemClick([this](TObject*, TIWTreeViewItem* item) {
    if (item && FOnPickPermission) FOnPickPermission(SecItemName(*item));
  });
  tvPermissionHolders->SetOnTreeItemClick([this](TObject*, TIWTreeViewItem* item) {
    if (item && FOnPickUser) FOnPickUser(SecItemName(*item));
  });
}

void TEffectivePermissionsPanel::SetShown(bool shown) {
  FShown = shown;
  FUserRegion->SetVisible(shown);
  FPermissionRegion->SetVisible(shown);
}

void TEffectivePermissionsPanel::Fill(TIWTreeView& tree, TShown& shown,
                                      std::vector<TAccessRoute> routes, bool permissions) {
  if (shown.Valid && routes == shown.Routes) return;
  // A row that shows what it showed before stays as it is, and one that shows another
  // permission (or holder) is set up again in place: another user highlighted, or a grant
  // moving a permission's ~1,260 holders down by one, made and freed every row before.
  // Rows only go from the end and come at the end, the only places the tree adds.
  TIWTreeViewItems& items = tree.Items();
  std::size_t had = shown.Valid ? shown.Routes.size() : 0;
  if (static_cast<std::size_t>(items.Count()) != had) {
    items.Clear();
    had = 0;
  }
  for (std::size_t i = had; i > routes.size(); --i) items.Delete(static_cast<int>(i - 1));
  const TSecItemLook look = permissions ? kPermissionLeaf : kUserLeaf;
  std::string caption;
  std::size_t rewritten = 0;
  for (std::size_t i = 0; i < routes.size(); ++i) {
    const TAccessRoute& r = routes[i];
    TIWTreeViewItem* item;
    if (i < had) {
      if (r == shown.Routes[i]) continue;
      ++rewritten;
      // Made by AddSecTreeItem at this position: only the name it stands for changes.
      item = items[static_cast<int>(i)];
      item->SetData(std::make_unique<TSecItemName>(r.Name));
    } else {
      item = AddSecTreeItem(tree, nullptr, r.Name, look);
    }
    caption.clear();
    AppendHtmlEscaped(caption, r.Name);
    caption += " <span class=\"zam-route\">(";
    AppendHtmlEscaped(caption, DescribeRoute(r));
    caption += ")</span>";
    item->SetCaption(caption);
  }
  // Another user's list changes nearly every row: the list whole costs half what its rows
  // one by one do, in the answer's making and about the same in its bytes.
  if (rewritten * 2 > routes.size()) tree.Invalidate();
  shown.Routes = std::move(routes);
}

void TEffectivePermissionsPanel::Update(TzamSecurityManager& manager, const std::string& user,
                                        const std::string& permission) {
  if (!FShown) return;
  uint64_t generation = 0;
  const bool cacheable = SecurityTablesGeneration(manager, generation);
  auto fresh = [&](const TShown& s, const std::string& key) {
    return cacheable && s.Valid && s.Key == key && s.Generation == generation;
  };

  if (!fresh(FUser, user)) {
    std::vector<TAccessRoute> routes;
    if (!user.empty()) routes = PermissionsOfUser(manager, user, &FUser.Cache);
    const int n = static_cast<int>(routes.size());
    lbUserAccess->SetCaption(user.empty()
                                 ? "Highlight a user to see what they hold."
                                 : user + " holds " + Counted(n, "permission", "permissions") +
                                       (n ? ":" : "."));
    Fill(*tvUserAccess, FUser, std::move(routes), true);
    FUser.Key = user;
    FUser.Generation = generation;
    FUser.Valid = true;
  }
  if (!fresh(FPermission, permission)) {
    std::vector<TAccessRoute> routes;
    if (!permission.empty()) routes = HoldersOfPermission(manager, permission, &FPermission.Cache);
    const int n = static_cast<int>(routes.size());
    lbPermissionHolders->SetCaption(
        permission.empty() ? "Highlight a permission to see who holds it."
                           : Counted(n, "user", "users") + (n == 1 ? " holds " : " hold ") +
                                 permission + (n ? ":" : "."));
    Fill(*tvPermissionHolders, FPermission, std::move(routes), false);
    FPermission.Key = permission;
    FPermission.Generation = generation;
    FPermission.Valid = true;
  }
}
