// Signing a browser session in: everything a host does when someone enters a user name and
// a password, in one call, so that no host forgets a step.
//
// Thread safety: none; it belongs to the session's request thread.
#pragma once

#include <string>

#include "core/SecurityManager.h"

class TIWApplication;

// manager.Login(userName, password, app.ClientAddress()); when it signs in, the session's
// user name becomes userName and the session gets a new id and a new CSRF token with the
// answer to this request (TIWApplication::RenewSessionId), so that an id or a token read
// before the sign-in is worth nothing after it. A refusal changes neither.
TzamLoginResult SignInSession(TIWApplication& app, TzamSecurityManager& manager,
                              const std::string& userName, const std::string& password);
