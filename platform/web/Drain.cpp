#include "platform/web/Drain.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/web/ServerController.h"

namespace {

// How often a drain looks at the sessions and the signals: a user who signs out is let go
// within about this.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The signal that came within `wait`, or 0.
int TakeStopSignal(std::chrono::milliseconds wait) {
  const sigset_t set = StopSignals();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
  timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  for (;;) {
    const int signal = sigtimedwait(&set, nullptr, &timeout);
    if (signal > 0) return signal;
    if (errno != EINTR) return 0;
  }
}

std::size_t SignedIn(TIWServer& server) {
  TWebSessionStore& sessions = server.Sessions();
  // Expired sessions are dropped only a few at a time otherwise; one left over would hold
  // the drain to its timeout.
  sessions.Sweep();
  const std::size_t all = sessions.Count();
  const std::size_t anonymous = sessions.AnonymousCount();
  return all > anonymous ? all - anonymous : 0;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool DrainSessions(TIWServer& server, std::chrono::milliseconds timeout,
                   const std::function<bool()>& interrupted) {
  server.BeginDrain();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (SignedIn(server) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (interrupted) {
      if (interrupted()) return false;
    } else {
      std::this_thread::sleep_for(kPollInterval);
    }
  }
}

void RunUntilDrained(TIWServer& server, const TDrainSettings& settings) {
  auto say = [&](const std::string& text) {
    if (settings.Say) settings.Say(text);
  };
  while (TakeStopSignal(std::chrono::seconds(3600)) == 0) {
  }
  const std::size_t waiting = SignedIn(server);
  say("draining: no new sessions, /readyz answers 503; " + std::to_string(waiting) +
      " signed-in session(s) to end, at most " +
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(settings.Timeout).count()) +
      " s (a second signal stops at once)");
  const bool drained = DrainSessions(server, settings.Timeout, [] {
    if (TakeStopSignal(kPollInterval) == 0) return false;
    static constexpr std::string_view kNow = "second signal: stopping now\n";
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, kNow.data(), kNow.size());
    std::_Exit(1);
  });
  say(drained ? "drained: no signed-in session left" : "drain timeout: stopping anyway");
  server.Stop();
}
