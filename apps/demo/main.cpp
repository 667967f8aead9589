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

#include "apps/demo/BusinessForm.h"
#include "apps/demo/DemoMainForm.h"
#include "apps/demo/DemoOptions.h"
#include "apps/demo/DemoSession.h"
#include "apps/demo/DemoStory.h"
#include "apps/demo/SignInForm.h"
#include "core/SecurityManager.h"
#include "platform/data/DbConnection.h"
#include "platform/web/Drain.h"
#include "platform/web/ServerController.h"
#include "platform/web/http/Metrics.h"
#include "platform/web/http/RequestLog.h"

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
  // Before any thread starts, so that SIGTERM reaches the drain below and no other thread.
  BlockStopSignals();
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
  config.Address = o.Address;
  config.Port = o.Port;
  config.TrustedProxies = o.TrustedProxies;
  // Pages, scripts and style sheets go out gzip to browsers that take it.
  config.Gzip = true;
  if (o.ConnectionsPerAddress >= 0)
    config.MaxConnectionsPerAddress = static_cast<std::size_t>(o.ConnectionsPerAddress);
  if (o.NewSessionsPerAddress >= 0)
    config.Session.NewSessionsPerAddress = static_cast<std::size_t>(o.NewSessionsPerAddress);
  config.HealthChecks = true;
  // Behind a TLS proxy (--trusted-proxy): no cookie without Secure, and https only from
  // the browser's first visit on.
  config.SecureEveryCookie = true;
  config.HstsMaxAge = std::chrono::seconds(o.HstsMaxAgeSeconds);
  // Every session works on these rows; the server (and with it every session) goes first.
  std::unique_ptr<TzamSecurityStore> store;
  // The readiness probe's own connection: the store's belongs to the sessions' requests, and
  // the probe runs on a thread of its own.
  std::unique_ptr<TDbConnection> probe;
  try {
    {
      // The forms read from form files are read once now: a broken file stops the start
      // with its place, instead of the first user who opens the form.
      TzamSecurityManager nobody(nullptr);
      TDemoBusinessForm order(nullptr, nobody);
    }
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
      // Instances on one PostgreSQL count failed sign-ins together: the load balancer picking
      // another instance gives a guesser no fresh allowance.
      store->SetThrottlesShared(true);
      // What the other instances commit reaches the open forms at once (PostgreSQL only).
      store->Tables().ListenToOtherServers();
      // The sign-in throttle's statements and the audit trail's pages run on two connections
      // of their own beside the store's, so that they do not queue behind the sessions'
      // checks and writes on it; the instance holds these three and no more, whatever the
      // number of sessions.
      if (IsPostgresUri(o.DatabasePath))
        store->Tables().SetSideConnections(
            [&o] {
              return std::unique_ptr<TDbConnection>(
                  CreateDbConnection(nullptr, o.DatabasePath, DemoDatabasePassword()));
            },
            2);
      SetDemoStore(store.get());
      TIWAppForm::SetAsMainForm<TDemoSignInForm>();
    }
    // The server tells these of every answer until it has stopped: made before it.
    TRequestLogFormat logFormat = TRequestLogFormat::Plain;
    ParseRequestLogFormat(o.LogFormat, logFormat);
    const TRequestLog requestLog(logFormat);
    TServerMetrics metrics;
    TIWServer server(config);
    if (store)
      server.Health().SetProbe([&probe, &o] {
        try {
          if (!probe)
            probe.reset(CreateDbConnection(nullptr, o.DatabasePath, DemoDatabasePassword()));
          if (!probe->Connected()) probe->Open();
          probe->Query("SELECT 1");
          return true;
        } catch (const std::exception&) {
          probe.reset();  // connects again at the next probe
          return false;
        }
      });
    const bool withMetrics = !o.MetricsHost.empty();
    if (o.RequestLog || withMetrics)
      server.SetObserver([&](const THttpExchange& e) {
        if (o.RequestLog) requestLog.Write(e);
        if (withMetrics) metrics.Note(e);
      });
    // Read at each scrape, by the metrics server, which goes before the server.
    metrics.AddValue("zam_sessions", "gauge", "Live browser sessions.", "state=\"anonymous\"",
                     [&server] { return static_cast<double>(server.Sessions().AnonymousCount()); });
    metrics.AddValue(
        "zam_sessions", "gauge", "Live browser sessions.", "state=\"signed_in\"", [&server] {
          const double all = static_cast<double>(server.Sessions().Count());
          const double anonymous = static_cast<double>(server.Sessions().AnonymousCount());
          return all > anonymous ? all - anonymous : 0.0;
        });
    metrics.AddValue("zam_sign_in_refusals_total", "counter",
                     "Sign-ins refused (wrong password, locked or disabled user).", "",
                     [] { return static_cast<double>(DemoSignInRefusals()); });
    metrics.AddValue("zam_ready", "gauge", "1 while /readyz answers 200.", "",
                     [&server] { return server.Health().Ready() ? 1.0 : 0.0; });
    if (store)
      metrics.AddValue("zam_database_up", "gauge",
                       "1 while the database answered the last readiness probe (every second).", "",
                       [&server] { return server.Health().ProbeOk() ? 1.0 : 0.0; });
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
    std::printf("demo: open %s (Ctrl+C stops)\n", HttpUrl(o.Address, server.Port()).c_str());
    std::unique_ptr<TMetricsServer> metricsServer;
    if (withMetrics) {
      metricsServer = std::make_unique<TMetricsServer>(metrics, o.MetricsHost, o.MetricsPort);
      metricsServer->Start();
      std::printf("demo: metrics at %smetrics\n",
                  HttpUrl(o.MetricsHost, metricsServer->Port()).c_str());
    }
    std::fflush(stdout);
    TDrainSettings drain;
    drain.Timeout = std::chrono::seconds(o.DrainTimeoutSeconds);
    drain.Say = [](const std::string& text) {
      std::printf("demo: %s\n", text.c_str());
      std::fflush(stdout);
    };
    RunUntilDrained(server, drain);
    if (metricsServer) metricsServer->Stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo: %s\n", e.what());
    return 1;
  }
  std::printf("demo: stopped\n");
  return 0;
}
