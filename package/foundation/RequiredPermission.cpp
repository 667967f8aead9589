#include "package/foundation/RequiredPermission.h"

#include "core/SecurityManager.h"
#include "platform/web/AppForm.h"

namespace {
bool Holds(TzamSecurityManager* manager, const std::string& permission) {
  return manager && manager->HasPermission(permission);
}
}  // namespace

void RequirePermission(TzamSecurityManager* manager, const std::string& permission) {
  if (permission.empty() || Holds(manager, permission)) return;
  throw Exception("You do not have the permission \"" + permission + "\".");
}

void InstallPermissionCheck(TIWAppForm& form, std::function<TzamSecurityManager*()> manager,
                            const std::string& permission) {
  if (permission.empty()) return;
  form.SetOnCheckRights(
      [manager = std::move(manager), permission](TObject*, bool& allow, std::string& message) {
        if (Holds(manager(), permission)) return;
        allow = false;
        message = "You no longer have the permission \"" + permission + "\"; the form was closed.";
      });
}
