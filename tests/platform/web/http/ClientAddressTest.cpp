// Which address a request is taken to come from: the peer's, or what trusted proxies
// forwarded, never what the browser wrote itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/ServerController.h"
#include "platform/web/http/Csrf.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

THttpRequest From(const std::string& peer, const std::vector<std::string>& forwarded) {
  THttpRequest r;
  r.SetRemoteAddress(peer);
  for (const std::string& f : forwarded) r.Headers().Add("X-Forwarded-For", f);
  return r;
}

TEST(ClientAddress, OnlyTrustedProxiesAreBelievedAndOnlyForWhatTheyAppended) {
  const std::vector<std::string> proxies = {"10.0.0.1", "10.0.0.2"};
  struct TCase {
    const char* Name;
    std::string Peer;
    std::vector<std::string> Forwarded;
    std::string Expected;
  } const cases[] = {
      {"direct browser", "198.51.100.4", {}, "198.51.100.4"},
      {"direct browser claiming another address", "198.51.100.4", {"203.0.113.1"}, "198.51.100.4"},
      {"through the proxy", "10.0.0.1", {"198.51.100.4"}, "198.51.100.4"},
      {"browser's own header ahead of the proxy's",
       "10.0.0.1",
       {"203.0.113.1, 198.51.100.4"},
       "198.51.100.4"},
      {"two trusted hops", "10.0.0.1", {"198.51.100.4, 10.0.0.2"}, "198.51.100.4"},
      {"repeated header lines", "10.0.0.1", {"203.0.113.1", "2001:db8::7"}, "2001:db8::7"},
      {"proxy without the header", "10.0.0.1", {}, "10.0.0.1"},
      {"malformed last hop", "10.0.0.1", {"198.51.100.4, <script>"}, "10.0.0.1"},
      {"empty last hop", "10.0.0.1", {"198.51.100.4, "}, "10.0.0.1"},
      {"only trusted hops", "10.0.0.1", {"10.0.0.2"}, "10.0.0.2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ClientAddress(From(c.Peer, c.Forwarded), proxies), c.Expected);
  }
  EXPECT_EQ(ClientAddress(From("10.0.0.1", {"198.51.100.4"}), {}), "10.0.0.1");
}

// What the forms see, behind the real server: the peer, unless the peer is a trusted proxy.
TEST(ClientAddress, TheApplicationSeesTheAddressOfTheRequestItAnswers) {
  for (const bool behindProxy : {false, true}) {
    SCOPED_TRACE(behindProxy ? "behind a trusted proxy" : "direct");
    TWebServerConfig config;
    config.Threads = 1;
    if (behindProxy) config.TrustedProxies = {"127.0.0.1"};
    std::string seen;
    TIWServer server(config, [&seen] {
      auto* form = CreateIWForm<TProbeForm>();
      form->SetOnRender([&seen](TObject*) { seen = TIWApplication::Current()->ClientAddress(); });
      return form;
    });
    server.Start();
    TTestConnection c(server.Port());
    auto r = c.Get("/", "X-Forwarded-For: 203.0.113.1, 198.51.100.4\r\n");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Status, 200);
    EXPECT_EQ(seen, behindProxy ? "198.51.100.4" : "127.0.0.1");
  }
}

}  // namespace
