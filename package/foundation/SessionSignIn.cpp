#include "package/foundation/SessionSignIn.h"

#include "platform/web/Application.h"

TzamLoginResult SignInSession(TIWApplication& app, TzamSecurityManager& manager,
                              const std::string& userName, const std::string& password) {
  TzamLoginResult result = manager.Login(userName, password, app.ClientAddress());
  if (result) {
    app.SetUserName(userName);
    app.RenewSessionId();
  }
  return result;
}
