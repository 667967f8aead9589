#include "platform/data/StoreWatch.h"

#include <utility>

TStoreWatch::TStoreWatch(std::function<void()> check) : FCheck(std::move(check)) {}

TStoreWatch::~TStoreWatch() {
  Stop();
}

void TStoreWatch::Stop() {
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TStoreWatch::SetWanted(bool wanted) {
  {
    std::lock_guard lock(FMutex);
    if (FWanted == wanted || FStop) return;
    FWanted = wanted;
    if (wanted && !FThread.joinable()) FThread = std::thread([this] { Run(); });
  }
  FWake.notify_all();
}

void TStoreWatch::SetInterval(std::chrono::milliseconds interval) {
  {
    std::lock_guard lock(FMutex);
    FInterval = interval;
  }
  FWake.notify_all();
}

unsigned long TStoreWatch::Rounds() const {
  std::lock_guard lock(FMutex);
  return FRounds;
}

void TStoreWatch::Run() {
  std::unique_lock lock(FMutex);
  for (;;) {
    // Unwanted (or turned off): asleep until told otherwise, no timer at all.
    FWake.wait(lock, [this] { return FStop || (FWanted && FInterval.count() > 0); });
    if (FStop) return;
    const std::chrono::milliseconds interval = FInterval;
    const bool changed = FWake.wait_for(
        lock, interval, [this, interval] { return FStop || !FWanted || FInterval != interval; });
    if (FStop) return;
    if (changed) continue;
    ++FRounds;
    lock.unlock();
    FCheck();
    lock.lock();
  }
}
