// example: the smallest web application that embeds the security package.
//
//   example [--address ADDR] [--port N] [--db PATH]
//
// ADDR is IPv4 or IPv6 (default 127.0.0.1). First start: the administrator "admin" gets the
// password in ZAM_ADMIN_PASSWORD, or else a random one, printed once.
//
// What it shows, in the order an application does it:
//   1. a TIWServer and a main form (TExampleForm);
//   2. one security store for the process (the connection and the rows, held once), and per
//      browser session a database of its own over it (datasets, data sources, manager), made
//      by the main form and freed with it;
//   3. sign-in through SignInSession (the manager's Login, then a new session id and token);
//   4. the launchers on the form, pointed at the manager, the permission each requires, and
//      one Execute per button.
// Own tables instead of the shipped schema: see docs/embedding.md and docs/tables.md.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/PasswordRules.h"
#include "core/SecurityDatabase.h"
#include "package/foundation/SessionSignIn.h"
#include "package/password/uIWChangePasswordDlg.h"
#include "package/security/uIWSecDlg.h"
#include "platform/web/MakeControl.h"
#include "platform/web/ServerController.h"
#include "platform/web/Web.h"

namespace {

std::string gDatabase = "example.db";
TzamSecurityStore* gStore = nullptr;  // main's; outlives the server and every session

class TExampleForm : public TIWAppForm {
 public:
  explicit TExampleForm(TComponent* owner) : TIWAppForm(owner) {
    SetTitle("Example");
    // One manager per session (a manager's datasets have cursors) over the shared rows.
    FDatabase = gStore->NewDatabase();

    // Each entry has a label: its name for the eye and for screen readers.
    lbUser = MakeControl<TIWLabel>(this, "lbUser");
    lbUser->SetCaption("User name");
    edUser = MakeControl<TIWEdit>(this, "edUser");
    edUser->SetAutoComplete("username");
    lbUser->SetFocusControl(edUser);
    lbPassword = MakeControl<TIWLabel>(this, "lbPassword");
    lbPassword->SetCaption("Password");
    edPassword = MakeControl<TIWEdit>(this, "edPassword");
    edPassword->SetPasswordPrompt(true);
    edPassword->SetAutoComplete("current-password");
    lbPassword->SetFocusControl(edPassword);
    btSignIn = MakeControl<TIWButton>(this, "btSignIn");
    btSignIn->SetCaption("Sign in");
    btSignIn->SetOnClick([this](TObject*) { SignIn(); });
    lbStatus = MakeControl<TIWLabel>(this, "lbStatus");

    // The launchers: components on the form, pointed at the manager.
    SecurityDlg = new TzamIWSecurityDlg(this);  // owned by the form
    SecurityDlg->SetSecurityManager(&FDatabase->Manager());
    // Checked by Execute and again at every event of the form it opens: a revoked
    // administrator's form closes at the next click.
    SecurityDlg->SetRequiredPermission("Administer security");
    PasswordDlg = new TzamIWChangePasswordDlg(this);  // owned by the form
    PasswordDlg->SetSecurityManager(&FDatabase->Manager());

    btSecurity = MakeControl<TIWButton>(this, "btSecurity");
    btSecurity->SetCaption("Security Settings");
    btSecurity->SetOnClick([this](TObject*) { SecurityDlg->Execute(); });
    btPassword = MakeControl<TIWButton>(this, "btPassword");
    btPassword->SetCaption("Change Password");
    btPassword->SetOnClick([this](TObject*) { PasswordDlg->Execute(); });

    // Hidden buttons get no events from the server; the launcher's RequiredPermission is
    // the access check itself.
    SetOnRender([this](TObject*) {
      TzamSecurityManager& sm = FDatabase->Manager();
      btSecurity->SetVisible(sm.HasPermission("Administer security"));
      btPassword->SetVisible(sm.SignedIn());
      lbStatus->SetCaption(sm.SignedIn() ? "Signed in as " + sm.CurrentUser()
                                         : lbStatus->Caption());
    });
  }

  TIWLabel* lbUser;
  TIWEdit* edUser;
  TIWLabel* lbPassword;
  TIWEdit* edPassword;
  TIWButton* btSignIn;
  TIWLabel* lbStatus;
  TIWButton* btSecurity;
  TIWButton* btPassword;
  TzamIWSecurityDlg* SecurityDlg;
  TzamIWChangePasswordDlg* PasswordDlg;

 private:
  void SignIn() {
    // Login with the client's address (the throttle counts per user name and client, so
    // someone failing on purpose does not lock the user out everywhere), and on success the
    // session's user name and a new session id and CSRF token.
    const TzamLoginResult r = SignInSession(*GetWebApplication(), FDatabase->Manager(),
                                            edUser->Text(), edPassword->Text());
    edPassword->SetText("");
    lbStatus->SetCaption(r ? "" : r.Message);
  }

  // Goes before the form's own components; the launchers hear of it (free notification).
  std::unique_ptr<TzamSecurityDatabase> FDatabase;
};

// The first start: an administrator holding the administration permission, and a line that
// says how to sign in.
void Prepare(TzamSecurityStore& store) {
  TzamSecurityDatabase& db = store.Database();
  if (db.Users().RecordCount() > 0) return;
  // Every password set through the core meets the manager's password rules: at least 12
  // characters, no dictionary word, not close to the user name. An application that wants
  // others sets them on the store's manager before anything is seeded; sessions take them
  // from there:  store.Manager().SetPasswordRules({.MinLength = 16});
  const char* given = std::getenv("ZAM_ADMIN_PASSWORD");
  const bool generated = !given || !*given;
  const std::string password =
      generated ? ZamGeneratePassword(db.Manager().PasswordRules(), {"admin"}) : given;
  if (const std::string problem = db.Manager().PasswordProblem(password, "admin"); !problem.empty())
    throw Exception("ZAM_ADMIN_PASSWORD is refused: " + problem);
  db.AddPermission("Administer security");
  db.AddUser("admin", password);
  db.Manager().UserBindary()->UserPermissions()->AddAccess("admin", "Administer security");
  if (generated)
    std::printf(
        "example: sign in as \"admin\" with the password %s\n"
        "         (made at this first start and shown once: note it, or change it under\n"
        "         \"Change Password\"; ZAM_ADMIN_PASSWORD at the first start chooses it)\n",
        password.c_str());
  else
    std::printf("example: sign in as \"admin\" with the password in ZAM_ADMIN_PASSWORD\n");
}

}  // namespace

int main(int argc, char** argv) {
  TWebServerConfig config;
  config.Port = 8080;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--address")
      config.Address = argv[i + 1];
    else if (flag == "--port")
      config.Port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    else if (flag == "--db")
      gDatabase = argv[i + 1];
  }
  try {
    // Creates the tables when missing.
    const std::unique_ptr<TzamSecurityStore> store = OpenSecurityStore(nullptr, gDatabase, {});
    gStore = store.get();
    Prepare(*store);
    TIWAppForm::SetAsMainForm<TExampleForm>();
    TIWServer server(config);
    server.Start();
    const bool v6 = config.Address.find(':') != std::string::npos;
    std::printf("example: open http://%s%s%s:%u/\n", v6 ? "[" : "", config.Address.c_str(),
                v6 ? "]" : "", server.Port());
    std::fflush(stdout);
    server.RunUntilSignal();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example: %s\n", e.what());
    return 1;
  }
  return 0;
}
