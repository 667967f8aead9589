// Our HTTP server answering an icon from the internal-file registry, as the web forms'
// icons are served: request decoding, the handler, the registry, security headers.
//
//   bench_http_server [--port P] [--threads N] [--handler-threads N] [--write-gif FILE]
// Prints "port P" once it listens, then serves /files/user.gif until SIGINT or SIGTERM.
// --write-gif writes the icon's bytes to FILE first, so other servers can serve the same.

#include <fstream>
#include <iostream>
#include <string>

#include "package/foundation/IconResources.h"
#include "platform/web/http/HttpServer.h"
#include "platform/web/http/InternalFiles.h"

int main(int argc, char** argv) {
  TWebServerConfig config;
  config.Threads = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--port") config.Port = static_cast<std::uint16_t>(std::stoi(argv[i + 1]));
    if (a == "--threads") config.Threads = static_cast<unsigned>(std::stoi(argv[i + 1]));
    if (a == "--handler-threads")
      config.HandlerThreads = static_cast<unsigned>(std::stoi(argv[i + 1]));
    if (a == "--write-gif") {
      std::ofstream out(argv[i + 1], std::ios::binary);
      std::string_view gif = IconGif(kUserIcon);
      out.write(gif.data(), static_cast<std::streamsize>(gif.size()));
    }
  }
  gInternalFiles.AddResources(FoundationResources());
  gInternalFiles.Add(kUserIcon.ResourceName, kUserIcon.Url);

  THttpServer server(config, [](const THttpRequest& req, THttpResponse& res) {
    if (!gInternalFiles.Serve(req, res)) SetErrorPage(res, 404);
  });
  server.Start();
  std::cout << "port " << server.Port() << std::endl;
  server.RunUntilSignal();
}
