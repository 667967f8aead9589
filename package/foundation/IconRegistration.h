// The forms' icon registrations with the process's internal-file registry (gInternalFiles).
// Each function attaches FoundationResources() (idempotent) and then registers its icons, in
// the order given, each at its own URL ("/files/user.gif", ...). Repeating a call changes
// nothing; they may run before main or from any form's OnCreate.
#pragma once

#include <initializer_list>

#include "package/foundation/IconResources.h"

// The security form: user, groups, permission, user-permission.
void RegisterSecurityFormIcons();
// The form-policy dialog and designer: user, disable, hide, custom, read-only, component,
// component type, policy.
void RegisterFormPolicyDlgIcons();
// The change-password form: permission.
void RegisterChangePasswordFormIcons();

namespace detail {
// Attaches FoundationResources() and registers the icons in order.
void RegisterIcons(std::initializer_list<TIconResource> icons);
}  // namespace detail
