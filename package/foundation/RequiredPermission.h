// A launcher's RequiredPermission: the permission its user must hold to open the launcher's
// form and to go on using it (and the forms opened on top of it), read again from the
// security tables before every event and page load of the session.
//
// Thread safety: none; both belong to the session's request thread.
#pragma once

#include <functional>
#include <string>

class TIWAppForm;
class TzamSecurityManager;

// Raises Exception `You do not have the permission "P".` when permission is not empty and
// the signed-in user of manager does not hold it (nor when there is no manager).
void RequirePermission(TzamSecurityManager* manager, const std::string& permission);

// Makes form refuse every request once the signed-in user of manager() no longer holds
// permission (TIWAppForm::OnCheckRights): `You no longer have the permission "P"; the form
// was closed.`; manager() is asked at every check and may answer nullptr (refused). An empty
// permission installs nothing.
void InstallPermissionCheck(TIWAppForm& form, std::function<TzamSecurityManager*()> manager,
                            const std::string& permission);
