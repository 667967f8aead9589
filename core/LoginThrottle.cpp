#include "core/LoginThrottle.h"

#include <algorithm>

namespace {

using std::chrono::seconds;

seconds DelayAfter(int failures) {
  if (failures <= 1) return seconds(1);
  if (failures == 2) return seconds(5);
  if (failures == 3) return seconds(10);
  return seconds(25);
}

// Names are remembered only as long as they matter; beyond this many, entries whose delay
// ran out long ago are dropped so that a stream of invented names cannot grow the table.
constexpr std::size_t kPruneAbove = 10000;
constexpr seconds kForgetAfter{15 * 60};

}  // namespace

EzamThrottled::EzamThrottled(int seconds)
    : Exception(TzamLoginThrottle::Message(seconds)), FSeconds(seconds) {}

TzamLoginThrottle::TzamLoginThrottle() = default;

void TzamLoginThrottle::SetClock(Clock clock) {
  std::lock_guard lock(FMutex);
  FClock = std::move(clock);
}

std::chrono::steady_clock::time_point TzamLoginThrottle::NowLocked() const {
  return FClock ? FClock() : std::chrono::steady_clock::now();
}

int TzamLoginThrottle::SecondsToWait(const std::string& name) const {
  std::lock_guard lock(FMutex);
  auto it = FEntries.find(name);
  if (it == FEntries.end()) return 0;
  const auto now = NowLocked();
  if (now >= it->second.Until) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.Until - now);
  return static_cast<int>(std::max<long long>(1, (left.count() + 999) / 1000));
}

void TzamLoginThrottle::Failed(const std::string& name) {
  std::lock_guard lock(FMutex);
  const auto now = NowLocked();
  if (FEntries.size() > kPruneAbove) PruneLocked(now);
  Entry& e = FEntries[name];
  ++e.Failures;
  e.Until = now + DelayAfter(e.Failures);
}

void TzamLoginThrottle::Succeeded(const std::string& name) {
  std::lock_guard lock(FMutex);
  FEntries.erase(name);
}

int TzamLoginThrottle::Failures(const std::string& name) const {
  std::lock_guard lock(FMutex);
  auto it = FEntries.find(name);
  return it == FEntries.end() ? 0 : it->second.Failures;
}

void TzamLoginThrottle::PruneLocked(std::chrono::steady_clock::time_point now) {
  for (auto it = FEntries.begin(); it != FEntries.end();)
    if (now - it->second.Until > kForgetAfter)
      it = FEntries.erase(it);
    else
      ++it;
}

std::string TzamLoginThrottle::Message(int seconds) {
  return "Too many failed attempts. Try again in " + std::to_string(seconds) +
         (seconds == 1 ? " second." : " seconds.");
}
