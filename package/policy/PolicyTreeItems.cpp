#include "package/policy/PolicyTreeItems.h"

#include <memory>

#include "package/foundation/IconResources.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/Graphics.h"

namespace {

constexpr std::string_view kTypeIcons[kPolicyTypeCount] = {kDisableIcon.Url, kHideIcon.Url,
                                                           kCustomIcon.Url, kReadOnlyIcon.Url};
constexpr std::string_view kTypeLabels[kPolicyTypeCount] = {
    "Set policy type as enable/disable", "Set policy type as show/hide",
    "Set policy type as custom action", "Set policy type as readonly"};

constexpr const char* kHighlightOpen = "<span style=\"background-color:blue\">";
constexpr const char* kHighlightClose = "</span>";

}  // namespace

std::string_view PolicyTypeIconUrl(int policyType) {
  return policyType >= 0 && policyType < kPolicyTypeCount ? kTypeIcons[policyType]
                                                          : std::string_view();
}

std::string PolicyTypeItemText(int policyType) {
  return "<img src=\"" + std::string(kTypeIcons[policyType]) + "\"> " +
         std::string(kTypeLabels[policyType]);
}

const std::string& PlainCaption(const TIWTreeViewItem& item) {
  static const std::string none;
  const auto* plain = dynamic_cast<const TStringList*>(item.Data());
  return plain && plain->Count() > 0 ? plain->Strings(0) : none;
}

TIWTreeViewItem* AddDesignerItem(TIWTreeView& tree, TIWTreeViewItem* parent,
                                 const std::string& plain, std::string_view iconUrl, bool branch,
                                 int typeTag) {
  TIWTreeViewItem* item = tree.Items().Add(parent);
  auto name = std::make_unique<TStringList>();
  name->Add(plain);
  item->SetData(std::move(name));
  item->SetCaption(HtmlEscape(plain));
  item->SetTag(typeTag);
  if (branch)
    SetBranchIcon(*item, iconUrl);
  else
    item->SetLeafImageFileName(std::string(iconUrl));
  return item;
}

void SetBranchIcon(TIWTreeViewItem& item, std::string_view url) {
  const std::string u(url);
  item.SetImageFileName(u);
  item.SetExpandedImageFileName(u);
  item.SetLeafImageFileName(u);
}

void ShowHighlighted(TIWTreeViewItem& item) {
  item.Font().SetColor(clWhite);
  item.SetCaption(kHighlightOpen + HtmlEscape(PlainCaption(item)) + kHighlightClose);
}

void ShowUnhighlighted(TIWTreeViewItem& item) {
  item.Font().SetColor(clBlue);
  item.SetCaption(HtmlEscape(PlainCaption(item)));
}

TIWTreeViewItem* ItemAt(const TIWTreeView& tree, int index) {
  return index >= 0 && index < tree.Items().Count() ? tree.Items().Items(index) : nullptr;
}
