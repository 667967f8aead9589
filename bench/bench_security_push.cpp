// Live security forms: what one push costs and what an idle push connection holds.
//
// 1. An administrator has Security Settings open over a store of 2,001 users, 200 groups, 100
//    permissions, 20,000 user grants, 4,000 group grants and 6,000 memberships; another
//    session grants a permission, adds a user, removes a grant. For each: the server time of
//    the watcher's push turn (its refreshes and render) and the size of the answer its page
//    fetches. Target: only the changed rows travel (a few hundred bytes, not the trees).
// 2. N idle push streams on the real server (one session each), and the growth of the
//    process's resident size divided by N. Target: at most 16 KiB per stream.
//
//   build/release/bench/bench_security_push [N]   (default 2000)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/SecurityDatabase.h"
#include "package/security/uIWSecDlg.h"
#include "package/security/uIWSecDlgForm.h"
#include "platform/web/ServerController.h"
#include "platform/web/TestSession.h"

namespace {

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void PushAnswers() {
  char name[] = "/tmp/zam-bench-push-XXXXXX";
  const std::string dir = mkdtemp(name);
  {
    auto store = OpenSecurityStore(nullptr, dir + "/push.db", {});
    store->Tables().WithConnection([](TDbConnection& c) {
      c.Transaction([&] {
        char a[32], b[32];
        auto rows = [&](const char* sql, const char* prefix, int n) {
          for (int i = 0; i < n; ++i) {
            snprintf(a, sizeof a, "%s%05d", prefix, i);
            c.ExecSQL(sql, {std::string(a)});
          }
        };
        rows("INSERT INTO zam_users (\"UserName\") VALUES (?)", "user", 2001);
        rows("INSERT INTO zam_groups (\"GroupName\") VALUES (?)", "group", 200);
        rows("INSERT INTO zam_permissions (\"PermissionName\") VALUES (?)", "perm", 100);
        auto pairs = [&](const char* sql, const char* sa, const char* sb, int count, int subjects,
                         int objects) {
          for (int k = 0; k < count; ++k) {
            const int s = k % subjects, o = (k / subjects * 7919 + s * 31) % objects;
            snprintf(a, sizeof a, "%s%05d", sa, s);
            snprintf(b, sizeof b, "%s%05d", sb, o);
            c.ExecSQL(sql, {std::string(a), std::string(b)});
          }
        };
        pairs("INSERT OR IGNORE INTO zam_user_permissions VALUES (?, ?)", "user", "perm", 20000,
              2001, 100);
        pairs("INSERT OR IGNORE INTO zam_group_permissions VALUES (?, ?)", "group", "perm", 4000,
              200, 100);
        pairs("INSERT OR IGNORE INTO zam_group_members VALUES (?, ?)", "user", "group", 6000, 2001,
              200);
      });
    });
    auto watcherDb = store->NewDatabase();
    auto writerDb = store->NewDatabase();
    int wakes = 0;
    TIWTestSession watcher{[] { return CreateIWForm<TIWAppForm>(); }};
    watcher.App().SetWaker([&wakes] { ++wakes; });
    TzamIWSecurityDlg dlg(nullptr);
    dlg.SetSecurityManager(&watcherDb->Manager());
    dlg.SetShowFindBoxes(true);
    dlg.SetLiveUpdates(true);
    dlg.Execute();
    watcher.Load();
    auto* form = dynamic_cast<TIWSecDlgForm*>(watcher.ActiveForm());
    // The watcher is looking at a user in the middle, opened.
    // Looking makes no other row the tree keeps as a key.
    if (TIWTreeViewItem* user = FindSecTopItem(*form->tvUsers, "user01000")) {
      watcher.ClickItem(form->tvUsers->HTMLName(), *user);
      watcher.ExpandItem(form->tvUsers->HTMLName(), *user);
    }
    std::printf("push answers (watcher: %d user rows, page %zu bytes)\n",
                form->tvUsers->Items().Count(), watcher.Page().size());
    TzamSecurityManager& m = writerDb->Manager();
    TIWApplication writer;
    struct TChange {
      const char* What;
      std::function<void()> Do;
    } changes[] = {
        {"grant to the highlighted user",
         [&] { m.UserBindary()->UserPermissions()->AddAccess("user01000", "perm00099"); }},
        {"grant to a user far down",
         [&] { m.UserBindary()->UserPermissions()->AddAccess("user01999", "perm00098"); }},
        {"new user", [&] { writerDb->AddUser("user99999", "bench-Pa55-Qz7w", "Pushed"); }},
        {"grant revoked",
         [&] { m.UserBindary()->UserPermissions()->RemoveAccess("user01000", "perm00099"); }},
        {"a new permission", [&] { writerDb->AddPermission("perm99999"); }},
    };
    for (const TChange& c : changes) {
      wakes = 0;
      {
        // Another session's request: this thread's current application is the writer's.
        TIWApplication::TScope other(writer);
        c.Do();
      }
      const auto t0 = std::chrono::steady_clock::now();
      TIWApplication::TScope scope(watcher.App());
      const bool tell = watcher.App().HandlePush();
      const double ms = Ms(t0);
      TIWEvent fetch;
      fetch.FormId = watcher.PageFormId();
      fetch.Kind = TIWApplication::PushKind;
      const TIWAnswer& answer = watcher.Post(fetch);
      if (std::getenv("ZAM_BENCH_SHOW"))
        std::fwrite(answer.Body.data(), 1, answer.Body.size(), stderr);
      std::printf("  %-32s wakes %d, told %s, push turn %.2f ms, answer %zu bytes\n", c.What, wakes,
                  tell ? "yes" : "no", ms, answer.Body.size());
    }
  }
  std::filesystem::remove_all(dir);
}

// A form whose page keeps a push stream open, and nothing else.
class TListeningForm : public TIWAppForm {
 public:
  explicit TListeningForm(TComponent* owner) : TIWAppForm(owner) {
    SetOnPush([](TObject*) {});
  }
};

std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t a = text.find(before);
  if (a == std::string::npos) return {};
  const std::size_t b = text.find(after, a + before.size());
  return text.substr(a + before.size(), b - a - before.size());
}

void IdleStreams(int n) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < static_cast<rlim_t>(2 * n + 100)) n = static_cast<int>(lim.rlim_cur / 2) - 100;
  TWebServerConfig config;
  config.Threads = 2;
  config.MaxConnections = static_cast<std::size_t>(n) + 100;
  config.MaxConnectionsPerAddress = 0;
  config.Session.MaxSessions = static_cast<std::size_t>(n) + 100;
  config.Session.NewSessionsPerAddress = static_cast<std::size_t>(n) + 100;
  TIWServer server(config, [] { return CreateIWForm<TListeningForm>(); });
  server.Start();
  struct TPage {
    std::string Cookie, Csrf;
  };
  std::vector<TPage> pages;
  for (int i = 0; i < n; ++i) {
    THttpRequest get;
    get.SetTarget("/");
    get.Headers().Add("Host", "127.0.0.1");
    get.Prepare();
    THttpResponse page;
    server.Handle(get, page);
    std::string cookie;
    for (const auto& [k, v] : page.Headers().Items())
      if (k == "Set-Cookie") cookie = v.substr(0, v.find(';'));
    pages.push_back({cookie, Between(page.Body(), "name=\"_csrf\" value=\"", "\"")});
  }
  const long before = ResidentBytes();
  std::vector<int> fds;
  for (const TPage& p : pages) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::perror("connect");
      break;
    }
    const std::string req = "GET /zam/push?_csrf=" + p.Csrf +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + p.Cookie + "\r\n\r\n";
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) < 0) break;
    // The head and the first event: the stream is open and idle.
    std::string got;
    char buf[1024];
    while (got.find("event: push\ndata: \n\n") == std::string::npos) {
      const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
      if (r <= 0) break;
      got.append(buf, static_cast<std::size_t>(r));
    }
    fds.push_back(fd);
  }
  const long after = ResidentBytes();
  std::printf("idle push streams: %zu open, resident growth %.1f MiB, %.1f KiB per stream\n",
              fds.size(), (after - before) / 1048576.0,
              (after - before) / 1024.0 / static_cast<double>(fds.size()));
  for (int fd : fds) ::close(fd);
  server.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  PushAnswers();
  IdleStreams(argc > 1 ? std::atoi(argv[1]) : 2000);
  return 0;
}
