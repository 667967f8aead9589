#pragma once
// /healthz and /readyz for a load balancer or an orchestrator. Both are answered on the
// connection's network thread before anything else looks at the request: no session is made
// or looked up, no cookie or CSRF token is needed, and a busy handler pool does not delay
// them.
//
//   GET /healthz  200 "ok": the process answers.
//   GET /readyz   200 "ready" while the readiness probe last succeeded and the server is not
//                 draining; 503 "draining" or "not ready" otherwise.
//
// The probe (say, a trivial query on the database) runs on a thread of its own every
// interval, so a database that hangs holds up neither the checks nor the requests; /readyz
// reads its last result.
//
// Thread safety: Answer, SetDraining, Draining and Ready may be called from any thread;
// SetProbe before Start.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/web/http/HttpTypes.h"

class THealthRoutes {
 public:
  THealthRoutes() = default;
  ~THealthRoutes();
  THealthRoutes(const THealthRoutes&) = delete;
  THealthRoutes& operator=(const THealthRoutes&) = delete;

  // True when the application can serve. Without a probe, ready means "not draining". An
  // exception counts as not ready.
  void SetProbe(std::function<bool()> probe,
                std::chrono::milliseconds interval = std::chrono::seconds(1));
  // Runs the probe once (so the first /readyz already knows), then on its thread.
  void Start();
  // Ends the probe's thread (waits for a probe under way). Idempotent.
  void Stop();

  // From now on /readyz answers 503: the load balancer takes the instance out of rotation.
  void SetDraining() { FDraining = true; }
  bool Draining() const { return FDraining; }
  bool Ready() const { return FProbeOk && !FDraining; }
  // What the probe said last (true without a probe).
  bool ProbeOk() const { return FProbeOk; }

  // Answers GET or HEAD of /healthz and /readyz (other methods: 405) and returns true; false,
  // leaving the response alone, for any other path.
  bool Answer(const THttpRequest& request, THttpResponse& response) const;

 private:
  bool Probe() const;
  void Loop();

  std::function<bool()> FProbe;
  std::chrono::milliseconds FInterval{1000};
  std::atomic<bool> FProbeOk{true};
  std::atomic<bool> FDraining{false};
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;  // guarded by FMutex
  std::thread FThread;
};
