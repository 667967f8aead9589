#pragma once
// Taking an instance out of service without cutting anyone off. On the first SIGTERM (or
// SIGINT) the server begins to drain (TIWServer::BeginDrain): /readyz answers 503 so the
// load balancer stops sending newcomers, a page load that would start a session is answered
// 503 with Retry-After, and the sessions someone is signed in on go on being served. The
// process stops once no signed-in session is left (they sign out or expire) or the drain
// timeout has passed; requests in flight then finish as at any stop. A second signal ends
// the process at once.
//
//   int main() {
//     BlockStopSignals();        // first of all: every thread started later inherits it
//     ...
//     server.Start();
//     RunUntilDrained(server, {.Timeout = std::chrono::seconds(30)});
//   }

#include <chrono>
#include <functional>
#include <string>

class TIWServer;

struct TDrainSettings {
  // The longest a drain waits for the signed-in sessions to end.
  std::chrono::milliseconds Timeout = std::chrono::seconds(30);
  // Told what happens ("draining: ...", "drained"); default: nothing.
  std::function<void(const std::string&)> Say;
};

// Blocks SIGINT and SIGTERM in the calling thread, and so in the threads it starts from now
// on, so that they wait for RunUntilDrained instead of ending the process. Call before any
// thread is started.
void BlockStopSignals();

// Waits for SIGINT or SIGTERM, drains (see above), then stops the server. A second signal
// during the drain calls std::_Exit(1). Requires BlockStopSignals.
void RunUntilDrained(TIWServer& server, const TDrainSettings& settings = {});

// The drain without the signals: begins it, then waits until no signed-in session is left
// (true), or timeout passes or interrupted() says so (false). Leaves the server running.
bool DrainSessions(TIWServer& server, std::chrono::milliseconds timeout,
                   const std::function<bool()>& interrupted = {});
