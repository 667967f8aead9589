// The requests of one session queue behind each other on the real server: a client that sends
// many at once over many connections holds one handler thread, so other sessions are still
// answered; and the server's OnRequest check runs in each request's own turn, so a change an
// earlier request of the session made is seen before the next one reaches its forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/web/ServerController.h"
#include "tests/platform/web/WebTestForms.h"
#include "tests/platform/web/http/TestClient.h"

namespace {

using namespace std::chrono_literals;

// Generous: only there so that a broken server fails the test instead of hanging it.
constexpr auto kHang = 30s;

std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t a = text.find(before);
  if (a == std::string::npos) return {};
  const std::size_t b = text.find(after, a + before.size());
  return text.substr(a + before.size(), b - a - before.size());
}

// A gate the slow button's handler waits at, and what the test learns from it.
struct TGate {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Open = false;
  int Entered = 0;  // handlers that reached the gate
  int Inside = 0;   // handlers waiting at it now
  int MostInside = 0;

  void Pass() {
    std::unique_lock lock(Mutex);
    ++Entered;
    MostInside = std::max(MostInside, ++Inside);
    Changed.notify_all();
    Changed.wait_for(lock, kHang, [&] { return Open; });
    --Inside;
  }
  bool WaitEntered(int n) {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, kHang, [&] { return Entered >= n; });
  }
  void Release() {
    std::lock_guard lock(Mutex);
    Open = true;
    Changed.notify_all();
  }
};

// TProbeForm with a button whose handler waits at the test's gate.
class TGateForm : public TProbeForm {
 public:
  TGateForm(TComponent* owner, TGate* gate, std::vector<std::string>* log)
      : TProbeForm(owner, log) {
    btSlow = Add<TIWButton>("btSlow");
    btSlow->SetOnClick([gate](TObject*) { gate->Pass(); });
  }
  TIWButton* btSlow;
};

// One browser session on the server: its cookie, token and form.
struct TBrowser {
  std::uint16_t Port;
  std::string Cookie{}, Csrf{}, FormId{};  // initialised, so that {port} alone builds one

  void Load() {
    TTestConnection c(Port);
    auto r = c.Get("/", Cookie.empty() ? "" : "Cookie: " + Cookie + "\r\n");
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->Status, 200);
    const std::string setCookie(r->Header("Set-Cookie"));
    if (!setCookie.empty()) Cookie = setCookie.substr(0, setCookie.find(';'));
    Csrf = Between(r->Body, "name=\"_csrf\" value=\"", "\"");
    FormId = Between(r->Body, "name=\"_form\" value=\"", "\"");
  }
  std::string Click(const std::string& control) const {
    return RawRequest(
        "POST", "/zam/event",
        "Cookie: " + Cookie + "\r\nContent-Type: application/x-www-form-urlencoded\r\n",
        "_form=" + FormId + "&_csrf=" + Csrf + "&_ctl=" + control + "&_kind=click&_arg=");
  }
};

TWebServerConfig SmallPool() {
  TWebServerConfig config;
  config.Threads = 2;
  config.HandlerThreads = 2;
  return config;
}

TEST(SessionQueue, ManySlowRequestsOfOneSessionLeaveTheOtherSessionsAnswered) {
  TGate gate;
  std::vector<std::string> log;  // written by handlers, read after they have all answered
  TIWServer server(SmallPool(), [&] { return CreateIWForm<TGateForm>(&gate, &log); });
  server.Start();

  TBrowser busy{server.Port()};
  ASSERT_NO_FATAL_FAILURE(busy.Load());
  // More requests at once than there are handler threads, each on its own connection.
  constexpr int kSlow = 8;
  std::vector<std::unique_ptr<TTestConnection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<TTestConnection>(server.Port()));
    slow.back()->Send(busy.Click("BTSLOW"));
  }
  ASSERT_TRUE(gate.WaitEntered(1));

  // Another session, page and event, while the first one's requests wait.
  TBrowser other{server.Port()};
  ASSERT_NO_FATAL_FAILURE(other.Load());
  TTestConnection c(server.Port());
  c.Send(other.Click("BTGO"));
  auto answer = c.Read();
  ASSERT_TRUE(answer.has_value()) << "another session's event went unanswered";
  EXPECT_EQ(answer->Status, 200);
  {
    std::lock_guard lock(gate.Mutex);
    EXPECT_EQ(gate.Entered, 1) << "a second request of the busy session ran beside the first";
  }

  gate.Release();
  for (auto& connection : slow) {
    auto r = connection->Read();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Status, 200);
  }
  std::lock_guard lock(gate.Mutex);
  EXPECT_EQ(gate.Entered, kSlow);
  EXPECT_EQ(gate.MostInside, 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "click:"), 1);  // the other session's
}

TEST(SessionQueue, ACredentialChangedByOneRequestStopsTheNextOneOfItsSession) {
  std::vector<std::string> log;
  std::atomic<bool> revoked{false};
  std::atomic<bool> nextSent{false};
  std::atomic<bool> revokerRunning{false};
  TIWServer server(SmallPool(), [&] {
    auto* form = CreateIWForm<TProbeForm>(&log);
    auto* revoke = form->Add<TIWButton>("btRevoke");
    revoke->SetOnClick([&](TObject*) {
      revokerRunning = true;
      // Gives the session's next request every chance to arrive while this one runs; it must
      // then still wait for this one's change.
      const auto deadline = std::chrono::steady_clock::now() + kHang;
      while (!nextSent && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(200ms);
      revoked = true;  // e.g. the password changed
    });
    return form;
  });
  // The sign-in holds while the credential is unchanged.
  server.SetOnRequest([&](TIWApplication&) { return !revoked; });
  server.Start();

  TBrowser b{server.Port()};
  ASSERT_NO_FATAL_FAILURE(b.Load());
  TTestConnection first(server.Port());
  first.Send(b.Click("BTREVOKE"));
  const auto deadline = std::chrono::steady_clock::now() + kHang;
  while (!revokerRunning && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(revokerRunning);
  TTestConnection second(server.Port());
  second.Send(b.Click("BTGO"));
  nextSent = true;

  auto changed = first.Read();
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->Status, 200);
  auto refused = second.Read();
  ASSERT_TRUE(refused.has_value());
  // The check ran after the change: the session ended before the click reached the form.
  EXPECT_EQ(refused->Header("HX-Refresh"), "true");
  EXPECT_EQ(server.Sessions().Count(), 0u);
  // The ended session's forms are destroyed, writing to the log, on a pool thread.
  server.Stop();
  EXPECT_EQ(std::count(log.begin(), log.end(), "click:"), 0);
}

}  // namespace
