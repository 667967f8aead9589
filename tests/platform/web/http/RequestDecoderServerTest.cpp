// The decoder that the request fuzzer drives against the server it stands for: the request
// fuzzer's seeds (and the crashes it found), sent whole to a real server, get the answers the
// decoder predicts, one by one. ZAM_HTTP_CORPUS names another folder of inputs to compare on
// (a fuzzer's output corpus, say).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/web/http/HttpServer.h"
#include "platform/web/http/detail/RequestDecoder.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

namespace fs = std::filesystem;

// The limits the request fuzzer uses, so that its inputs reach them.
TWebServerConfig FuzzConfig() {
  TWebServerConfig c;
  c.Threads = 1;
  c.MaxHeaderBytes = 2048;
  c.MaxBodyBytes = 1024;
  return c;
}

struct TPrediction {
  std::vector<std::string> Answers;  // "STATUS PATH" (the handler answers with the path)
  std::vector<bool> Heads;           // answers to HEAD, which carry no body
};

// What the decoder predicts for the bytes, sent whole and then the sending side closed.
TPrediction Predicted(std::string_view wire) {
  TPrediction p;
  const TWebServerConfig config = FuzzConfig();
  while (!wire.empty()) {
    const detail::TDecodedRequest d = detail::DecodeRequest(wire, config, "127.0.0.1", false, true);
    const bool head = d.Request.Method() == "HEAD";
    if (d.Outcome == detail::TDecodedRequest::Accepted)
      p.Answers.push_back("200 " + (head ? "" : d.Request.Path()));
    else if (d.Outcome == detail::TDecodedRequest::Refused)
      p.Answers.push_back(std::to_string(d.Status));
    else
      break;
    // A refused request's method is not known here: the server's answer to it tells.
    p.Heads.push_back(
        head || (d.Outcome == detail::TDecodedRequest::Refused && wire.substr(0, 5) == "HEAD "));
    if (!d.KeepAlive) break;
    wire.remove_prefix(d.Consumed);
  }
  return p;
}

std::vector<std::string> Answered(std::uint16_t port, const std::string& wire,
                                  const std::vector<bool>& heads) {
  TTestConnection c(port);
  c.Send(wire);
  c.ShutdownSend();
  std::vector<std::string> answers;
  while (auto r = c.Read(answers.size() < heads.size() && heads[answers.size()])) {
    // "100 Continue" before a body that asked for it: the decoder predicts final answers.
    if (r->Status == 100) continue;
    if (r->Status == 200)
      answers.push_back("200 " + r->Body);
    else
      answers.push_back(std::to_string(r->Status));
    if (r->Header("Connection") == "close") break;
  }
  return answers;
}

std::vector<fs::path> Inputs() {
  std::vector<fs::path> files;
  std::vector<fs::path> dirs = {fs::path(ZAM_SOURCE_DIR) / "tests/fuzz/corpus/http"};
  if (const char* extra = std::getenv("ZAM_HTTP_CORPUS")) dirs.emplace_back(extra);
  for (const fs::path& dir : dirs)
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

TEST(RequestDecoderServer, TheServerAnswersAsTheDecoderPredicts) {
  THttpServer server(FuzzConfig(), [](const THttpRequest& req, THttpResponse& res) {
    res.SetContentType("text/plain");
    res.SetBody(req.Method() == "HEAD" ? "" : req.Path());
  });
  server.SetOnError([](const std::string&) {});
  server.Start();
  const std::vector<fs::path> inputs = Inputs();
  ASSERT_GE(inputs.size(), 5u);
  for (const fs::path& file : inputs) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const TPrediction p = Predicted(bytes.str());
    EXPECT_EQ(Answered(server.Port(), bytes.str(), p.Heads), p.Answers);
  }
  server.Stop();
}

}  // namespace
