#include "package/foundation/IconRegistration.h"

#include "platform/web/http/InternalFiles.h"

namespace detail {

void RegisterIcons(std::initializer_list<TIconResource> icons) {
  gInternalFiles.AddResources(FoundationResources());
  for (const TIconResource& icon : icons) gInternalFiles.Add(icon.ResourceName, icon.Url);
}

}  // namespace detail

void RegisterSecurityFormIcons() {
  detail::RegisterIcons({kUserIcon, kGroupsIcon, kPermissionIcon, kUserPermissionIcon});
}

void RegisterFormPolicyDlgIcons() {
  detail::RegisterIcons({kUserIcon, kDisableIcon, kHideIcon, kCustomIcon, kReadOnlyIcon,
                         kComponentIcon, kCompTypeIcon, kPolicyIcon});
}

void RegisterChangePasswordFormIcons() {
  detail::RegisterIcons({kPermissionIcon});
}
