// Resident memory of idle sessions on the demo's main form: N page loads, each starting a
// session (its application, the main form and its controls), then the growth of the
// process's resident size divided by N. Target: under 50 KiB per session.
// Run: build/release/bench/bench_web_sessions [N]   (default 10000)
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// The demo's main form is part of the demo program, not of a library: compile it in here.
#include "apps/demo/DemoMainForm.cpp"
#include "platform/web/ServerController.h"

namespace {

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  TWebServerConfig config;
  config.Session.MaxSessions = static_cast<std::size_t>(n) + 10;
  TIWServer server(config, [] { return CreateIWForm<TDemoMainForm>(); });
  auto load = [&] {
    THttpRequest get;
    get.SetTarget("/");
    get.Headers().Add("Host", "127.0.0.1");
    get.Prepare();
    THttpResponse page;
    server.Handle(get, page);
    return page.Body().size();
  };
  load();  // first use: assets registered, one-time allocations made
  const long before = ResidentBytes();
  std::size_t pageBytes = 0;
  for (int i = 0; i < n; ++i) pageBytes = load();
  const long after = ResidentBytes();
  std::printf("sessions: %zu\n", server.Sessions().Count());
  std::printf("page: %zu bytes\n", pageBytes);
  std::printf("resident growth: %.1f MiB, %.1f KiB per session\n", (after - before) / 1048576.0,
              (after - before) / 1024.0 / n);
  return 0;
}
