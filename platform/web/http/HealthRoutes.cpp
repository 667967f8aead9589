#include "platform/web/http/HealthRoutes.h"

namespace {

void Plain(THttpResponse& response, int status, std::string text) {
  response.SetStatus(status);
  response.SetContentType("text/plain; charset=utf-8");
  // A cached "ready" would keep an instance in rotation after it began to drain.
  response.SetHeader("Cache-Control", "no-store");
  response.SetBody(std::move(text));
}

}  // namespace

THealthRoutes::~THealthRoutes() {
  Stop();
}

void THealthRoutes::SetProbe(std::function<bool()> probe, std::chrono::milliseconds interval) {
  FProbe = std::move(probe);
  FInterval = interval;
}

bool THealthRoutes::Probe() const {
  try {
    return FProbe();
  } catch (...) {
    return false;
  }
}

void THealthRoutes::Start() {
  if (!FProbe || FThread.joinable()) return;
  FProbeOk = Probe();
  FThread = std::thread([this] { Loop(); });
}

void THealthRoutes::Loop() {
  std::unique_lock lock(FMutex);
  while (!FWake.wait_for(lock, FInterval, [this] { return FStop; })) {
    lock.unlock();
    FProbeOk = Probe();
    lock.lock();
  }
}

void THealthRoutes::Stop() {
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

bool THealthRoutes::Answer(const THttpRequest& request, THttpResponse& response) const {
  const std::string& path = request.Path();
  if (path != "/healthz" && path != "/readyz") return false;
  if (request.Method() != "GET" && request.Method() != "HEAD") {
    SetErrorPage(response, 405);
    response.SetHeader("Allow", "GET, HEAD");
    return true;
  }
  if (path == "/healthz") {
    Plain(response, 200, "ok\n");
  } else if (FDraining) {
    Plain(response, 503, "draining\n");
  } else if (!FProbeOk) {
    Plain(response, 503, "not ready\n");
  } else {
    Plain(response, 200, "ready\n");
  }
  return true;
}
