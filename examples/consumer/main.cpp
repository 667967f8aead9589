// consumer: a host application built against the installed package alone.
//
//   consumer [--port N] [--db PATH]   serves a sign-in form with the security launcher
//   consumer --self-test              signs in once right and once wrong in a browser
//                                     session without a browser, on a throw-away database
//
// First start: the administrator "admin" gets the password in ZAM_ADMIN_PASSWORD.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/SecurityDatabase.h"
#include "package/foundation/SessionSignIn.h"
#include "package/security/uIWSecDlg.h"
#include "platform/web/MakeControl.h"
#include "platform/web/ServerController.h"
#include "platform/web/TestSession.h"
#include "platform/web/Web.h"

namespace {

TzamSecurityStore* gStore = nullptr;

class TConsumerForm : public TIWAppForm {
 public:
  explicit TConsumerForm(TComponent* owner) : TIWAppForm(owner) {
    SetTitle("Consumer");
    FDatabase = gStore->NewDatabase();
    edUser = MakeControl<TIWEdit>(this, "edUser");
    edPassword = MakeControl<TIWEdit>(this, "edPassword");
    edPassword->SetPasswordPrompt(true);
    btSignIn = MakeControl<TIWButton>(this, "btSignIn");
    btSignIn->SetCaption("Sign in");
    btSignIn->SetOnClick([this](TObject*) { SignIn(); });
    lbStatus = MakeControl<TIWLabel>(this, "lbStatus");
    SecurityDlg = new TzamIWSecurityDlg(this);
    SecurityDlg->SetSecurityManager(&FDatabase->Manager());
    btSecurity = MakeControl<TIWButton>(this, "btSecurity");
    btSecurity->SetCaption("Security Settings");
    btSecurity->SetOnClick([this](TObject*) { SecurityDlg->Execute(); });
    SetOnRender([this](TObject*) { btSecurity->SetVisible(FDatabase->Manager().SignedIn()); });
  }

  TIWEdit* edUser;
  TIWEdit* edPassword;
  TIWButton* btSignIn;
  TIWLabel* lbStatus;
  TIWButton* btSecurity;
  TzamIWSecurityDlg* SecurityDlg;

 private:
  void SignIn() {
    const TzamLoginResult r = SignInSession(*GetWebApplication(), FDatabase->Manager(),
                                            edUser->Text(), edPassword->Text());
    edPassword->SetText("");
    lbStatus->SetCaption(r ? "Signed in as " + edUser->Text() : r.Message);
  }

  std::unique_ptr<TzamSecurityDatabase> FDatabase;
};

void Prepare(TzamSecurityStore& store, const std::string& password) {
  TzamSecurityDatabase& db = store.Database();
  if (db.Users().RecordCount() > 0) return;
  db.AddUser("admin", password);
}

// One sign-in refused, one accepted, then the launcher opens its form.
int SelfTest() {
  char folder[] = "/tmp/zam-consumer-XXXXXX";
  if (!mkdtemp(folder)) throw Exception("Cannot make a temporary folder.");
  const std::string password = "Vq8#tLw2!pRz";
  int failures = 0;
  const auto check = [&failures](bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    failures += ok ? 0 : 1;
  };
  {
    const auto store = OpenSecurityStore(nullptr, std::string(folder) + "/consumer.db", {});
    gStore = store.get();
    Prepare(*store, password);
    TIWTestSession session([] { return CreateIWForm<TConsumerForm>(); });
    session.Load();
    auto* form = dynamic_cast<TConsumerForm*>(session.ActiveForm());
    check(form != nullptr, "the main form opens");
    if (form) {
      // Another name than the one signing in next: a refusal holds the name's next attempt
      // back for a moment.
      session.SetValue(form->edUser->HTMLName(), "guest");
      session.SetValue(form->edPassword->HTMLName(), password);
      session.Click(form->btSignIn->HTMLName());
      check(!form->btSecurity->Visible(), "an unknown user is refused");
      session.SetValue(form->edUser->HTMLName(), "admin");
      session.SetValue(form->edPassword->HTMLName(), password);
      session.Click(form->btSignIn->HTMLName());
      check(form->lbStatus->Caption() == "Signed in as admin",
            ("the right password signs in (" + form->lbStatus->Caption() + ")").c_str());
      session.Click(form->btSecurity->HTMLName());
      check(session.ActiveForm() != form, "the launcher opens the security form");
    }
  }
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string database = "consumer.db";
  TWebServerConfig config;
  config.Port = 8080;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view flag = argv[i];
      if (flag == "--self-test") return SelfTest();
      if (i + 1 >= argc) throw Exception("Missing value after " + std::string(flag) + ".");
      if (flag == "--port")
        config.Port = static_cast<std::uint16_t>(std::atoi(argv[++i]));
      else if (flag == "--db")
        database = argv[++i];
      else
        throw Exception("Unknown option " + std::string(flag) + ".");
    }
    const auto store = OpenSecurityStore(nullptr, database, {});
    gStore = store.get();
    const char* password = std::getenv("ZAM_ADMIN_PASSWORD");
    Prepare(*store, password ? password : "");
    TIWAppForm::SetAsMainForm<TConsumerForm>();
    TIWServer server(config);
    server.Start();
    std::printf("consumer: open http://%s:%u/\n", config.Address.c_str(), server.Port());
    std::fflush(stdout);
    server.RunUntilSignal();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "consumer: %s\n", e.what());
    return 1;
  }
  return 0;
}
