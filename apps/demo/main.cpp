// demo: the web application that hosts the package's forms on an embedded database.
//   demo [--port N] [--db PATH] [--help]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apps/demo/DemoMainForm.h"
#include "platform/web/ServerController.h"

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: demo [--port N] [--db PATH] [--help]\n"
               "  --port N   port to listen on at 127.0.0.1 (default 8080; 0 picks a free one)\n"
               "  --db PATH  the SQLite database file (default demo.db)\n");
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8080;
  std::string db = "demo.db";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    }
    if ((arg == "--port" || arg == "--db") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--db") {
        db = value;
        continue;
      }
      const long long p = StrToIntDef(value, -1);
      if (p < 0 || p > 65535) {
        std::fprintf(stderr, "demo: not a port: %s\n", value.c_str());
        return 2;
      }
      port = static_cast<int>(p);
      continue;
    }
    std::fprintf(stderr, "demo: unknown argument: %s\n", argv[i]);
    Usage(stderr);
    return 2;
  }

  TIWAppForm::SetAsMainForm<TDemoMainForm>();
  TWebServerConfig config;
  config.Address = "127.0.0.1";
  config.Port = static_cast<std::uint16_t>(port);
  try {
    TIWServer server(config);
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
