// demo: the web application that hosts the package's three launchers on an embedded SQLite
// database, with a sign-in, sample users, groups and permissions, and a business form whose
// components obey their form policies. `demo --help` lists the flags.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/demo/DemoMainForm.h"
#include "apps/demo/DemoOptions.h"
#include "apps/demo/DemoSession.h"
#include "apps/demo/DemoStory.h"
#include "apps/demo/SignInForm.h"
#include "platform/data/DbConnection.h"
#include "platform/web/ServerController.h"

namespace {

// A chosen password meets the rules every password set later meets; told with where it came
// from, since the seeding would otherwise fail with only the rule's words.
bool AcceptChosen(const std::string& password, const std::string& source, std::string& error) {
  const std::string problem = DemoPasswordProblem(password);
  if (problem.empty()) return true;
  error = "the password from " + source + " is refused: " + problem;
  return false;
}

// The password for the first start: the file's first line, else the environment variable,
// else a generated one (generated = true).
bool ChoosePassword(const std::string& file, const char* variable, std::string& password,
                    bool& generated, std::string& error) {
  generated = false;
  if (!file.empty()) {
    const auto read = ReadPasswordFile(file, error);
    if (!read) return false;
    password = *read;
    return AcceptChosen(password, file, error);
  }
  if (const char* env = std::getenv(variable); env && *env) {
    password = env;
    return AcceptChosen(password, variable, error);
  }
  password = GenerateDemoPassword();
  generated = true;
  return true;
}

// Creates the database with the sample story when it holds no user yet. Returns false
// (after printing why) when it cannot.
bool PrepareDatabase(const TDemoOptions& o) {
  const std::filesystem::path db(IsPostgresUri(o.DatabasePath) ? "" : o.DatabasePath);
  std::error_code ec;
  if (db.has_parent_path()) std::filesystem::create_directories(db.parent_path(), ec);
  if (ec) {
    std::fprintf(stderr, "demo: cannot create the folder %s: %s\n",
                 db.parent_path().string().c_str(), ec.message().c_str());
    return false;
  }
  std::unique_ptr<TDbConnection> owned(
      CreateDbConnection(nullptr, o.DatabasePath, DemoDatabasePassword()));
  TDbConnection& connection = *owned;
  connection.Open();
  if (!DemoDatabaseIsEmpty(connection)) {
    if (!o.AdminPasswordFile.empty() || !o.SamplePasswordFile.empty())
      std::printf("demo: %s has its users already; the password files are for the first start\n",
                  o.DatabasePath.c_str());
    return true;
  }
  TDemoPasswords passwords;
  bool adminGenerated = false;
  bool sampleGenerated = false;
  std::string error;
  if (!ChoosePassword(o.AdminPasswordFile, "ZAM_ADMIN_PASSWORD", passwords.Admin, adminGenerated,
                      error) ||
      !ChoosePassword(o.SamplePasswordFile, "ZAM_SAMPLE_PASSWORD", passwords.Sample,
                      sampleGenerated, error)) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return false;
  }
  SeedDemoDatabase(connection, passwords);
  std::printf("demo: created %s with sample users, groups and permissions\n",
              o.DatabasePath.c_str());
  if (adminGenerated)
    std::printf(
        "demo: sign in as \"admin\" with the password %s\n"
        "      (shown this once only: note it, or change it under \"Change Password\")\n",
        passwords.Admin.c_str());
  else
    std::printf("demo: sign in as \"admin\" with the password you gave\n");
  if (sampleGenerated)
    std::printf("demo: the sample users \"clerk\" and \"auditor\" have the password %s\n",
                passwords.Sample.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const TDemoParse parsed = ParseDemoOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "demo: %s\n", parsed.Error.c_str());
    PrintDemoUsage(stderr);
    return 2;
  }
  const TDemoOptions& o = parsed.Options;
  if (o.Help) {
    PrintDemoUsage(stdout);
    return 0;
  }

  TWebServerConfig config;
  config.Address = "127.0.0.1";
  config.Port = o.Port;
  config.TrustedProxies = o.TrustedProxies;
  // Pages, scripts and style sheets go out gzip to browsers that take it.
  config.Gzip = true;
  if (o.ConnectionsPerAddress >= 0)
    config.MaxConnectionsPerAddress = static_cast<std::size_t>(o.ConnectionsPerAddress);
  if (o.NewSessionsPerAddress >= 0)
    config.Session.NewSessionsPerAddress = static_cast<std::size_t>(o.NewSessionsPerAddress);
  // Every session works on these rows; the server (and with it every session) goes first.
  std::unique_ptr<TzamSecurityStore> store;
  try {
    if (o.Showcase) {
      TIWAppForm::SetAsMainForm<TDemoMainForm>();
    } else {
      SetDemoDatabasePassword({o.DatabasePasswordFile, "ZAM_DB_PASSWORD"});
      if (!PrepareDatabase(o)) return 1;
      store = OpenSecurityStore(nullptr, o.DatabasePath, DemoDatabasePassword());
      // Each signed-in request starts from what every instance has committed (one check,
      // shared by the requests that arrive meanwhile); the permission checks it makes then
      // need not ask the database again.
      store->Tables().SetSyncInterval(std::chrono::milliseconds(250));
      SetDemoStore(store.get());
      TIWAppForm::SetAsMainForm<TDemoSignInForm>();
    }
    TIWServer server(config);
    // A sign-in holds only while the user's stored credential is the one the session signed
    // in with: a password changed elsewhere, a reset, a disabled or removed user ends it.
    server.SetOnRequest([&store](TIWApplication& app) {
      TDemoSession* session = TDemoSession::Of(app);
      if (!session) return true;
      try {
        // What another instance committed (a revoked right, a reset password) counts from
        // this request on.
        try {
          store->Tables().Sync();
        } catch (const EDatabaseUnavailable&) {
          // The rows as last read vouch for the session; whatever it asks of the database
          // is refused with the message until the database is back.
        }
        return session->CredentialCurrent();
      } catch (const std::exception&) {
        return false;  // the users table cannot be read: nobody can be vouched for
      }
    });
    server.Start();
    std::printf("demo: open http://127.0.0.1:%u/ (Ctrl+C stops)\n", server.Port());
    std::fflush(stdout);
    server.RunUntilSignal();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo: %s\n", e.what());
    return 1;
  }
  std::printf("demo: stopped\n");
  return 0;
}
