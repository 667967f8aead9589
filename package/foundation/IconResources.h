// The package's icons: eleven GIF files compiled in as resources, and the URL under which
// each one is served once a form has registered it with the internal-file registry.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "platform/rtl/Resources.h"

// Every icon, stored under its upper-case name ("IW_GFX_USER"); FindResource ignores case,
// so the mixed-case names below find them. Each entry is a complete GIF89a file, 16x16, with
// a 256-entry global colour table and one transparent colour.
std::span<const TResourceEntry> FoundationResources();

// One icon: the resource name as the registrations spell it, and the URL it is served at.
struct TIconResource {
  std::string_view ResourceName;
  std::string_view Url;
};

inline constexpr TIconResource kUserIcon{"IW_GFX_user", "/files/user.gif"};
inline constexpr TIconResource kGroupsIcon{"IW_GFX_groups", "/files/groups.gif"};
inline constexpr TIconResource kPermissionIcon{"IW_GFX_permission", "/files/permission.gif"};
inline constexpr TIconResource kUserPermissionIcon{"IW_GFX_userpermission",
                                                   "/files/userpermission.gif"};
inline constexpr TIconResource kPolicyIcon{"IW_GFX_policy", "/files/policy.gif"};
inline constexpr TIconResource kDisableIcon{"IW_GFX_disable", "/files/disable.gif"};
inline constexpr TIconResource kHideIcon{"IW_GFX_hide", "/files/hide.gif"};
inline constexpr TIconResource kCustomIcon{"IW_GFX_custom", "/files/custom.gif"};
inline constexpr TIconResource kReadOnlyIcon{"IW_GFX_readonly", "/files/readonly.gif"};
inline constexpr TIconResource kComponentIcon{"IW_GFX_component", "/files/component.gif"};
inline constexpr TIconResource kCompTypeIcon{"IW_GFX_comptype", "/files/comptype.gif"};

// All eleven, in the order of the icon table.
inline constexpr std::array<TIconResource, 11> kIconResources{
    kUserIcon, kGroupsIcon, kPermissionIcon, kUserPermissionIcon, kPolicyIcon,  kDisableIcon,
    kHideIcon, kCustomIcon, kReadOnlyIcon,   kComponentIcon,      kCompTypeIcon};

// The GIF bytes of `icon` (static storage); empty for a name that is not one of the icons.
std::string_view IconGif(const TIconResource& icon);
