#include "core/LoginThrottle.h"

#include <algorithm>
#include <map>

namespace {

using std::chrono::seconds;

// Pairs and names are remembered only as long as they matter; beyond this many, entries
// whose delay ran out long ago are dropped so that a stream of invented names (or
// addresses) cannot grow the tables.
constexpr std::size_t kPruneAbove = 10000;
constexpr seconds kForgetAfter{15 * 60};
constexpr seconds kHour{60 * 60};

int WholeSeconds(std::chrono::steady_clock::duration left) {
  return TzamLoginThrottle::WholeSecondsLeft(
      std::chrono::duration_cast<std::chrono::milliseconds>(left));
}

}  // namespace

EzamThrottled::EzamThrottled(int seconds)
    : Exception(TzamLoginThrottle::Message(seconds)), FSeconds(seconds) {}

TzamLoginThrottle::TzamLoginThrottle() = default;

seconds TzamLoginThrottle::DelayAfter(int failures) {
  if (failures <= 1) return seconds(1);
  if (failures == 2) return seconds(5);
  if (failures == 3) return seconds(10);
  return seconds(25);
}

int TzamLoginThrottle::WholeSecondsLeft(std::chrono::milliseconds left) {
  return static_cast<int>(std::max<long long>(1, (left.count() + 999) / 1000));
}

std::size_t TzamLoginThrottle::KeyHash::operator()(const Key& k) const {
  const std::size_t a = std::hash<std::string>()(k.first);
  const std::size_t b = std::hash<std::string>()(k.second);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

void TzamLoginThrottle::SetClock(Clock clock) {
  std::lock_guard lock(FMutex);
  FClock = std::move(clock);
}

TzamLoginThrottle::TimePoint TzamLoginThrottle::NowLocked() const {
  return FClock ? FClock() : std::chrono::steady_clock::now();
}

TzamLoginThrottle::TimePoint TzamLoginThrottle::CapUntilLocked(const std::string& name,
                                                               TimePoint now) const {
  auto it = FHourly.find(name);
  if (it == FHourly.end()) return now;
  std::deque<TimePoint>& times = it->second;
  while (!times.empty() && now - times.front() >= kHour) times.pop_front();
  if (times.empty()) {
    FHourly.erase(it);
    return now;
  }
  if (static_cast<int>(times.size()) < kHourlyCap) return now;
  return times.front() + kHour;
}

int TzamLoginThrottle::SecondsToWait(const std::string& name, const std::string& address) const {
  std::lock_guard lock(FMutex);
  const auto now = NowLocked();
  TimePoint until = CapUntilLocked(name, now);
  if (auto it = FEntries.find(Key(name, address)); it != FEntries.end())
    until = std::max(until, it->second.Until);
  return now >= until ? 0 : WholeSeconds(until - now);
}

void TzamLoginThrottle::Failed(const std::string& name, const std::string& address) {
  std::lock_guard lock(FMutex);
  const auto now = NowLocked();
  if (FEntries.size() > kPruneAbove || FHourly.size() > kPruneAbove) PruneLocked(now);
  Entry& e = FEntries[Key(name, address)];
  ++e.Failures;
  e.Until = now + DelayAfter(e.Failures);
  std::deque<TimePoint>& times = FHourly[name];
  times.push_back(now);
  while (static_cast<int>(times.size()) > kHourlyCap) times.pop_front();
}

void TzamLoginThrottle::Succeeded(const std::string& name, const std::string& address) {
  std::lock_guard lock(FMutex);
  FEntries.erase(Key(name, address));
}

int TzamLoginThrottle::Failures(const std::string& name, const std::string& address) const {
  std::lock_guard lock(FMutex);
  auto it = FEntries.find(Key(name, address));
  return it == FEntries.end() ? 0 : it->second.Failures;
}

int TzamLoginThrottle::FailuresInLastHour(const std::string& name) const {
  std::lock_guard lock(FMutex);
  const auto now = NowLocked();
  CapUntilLocked(name, now);  // drops the failures that are more than an hour old
  auto it = FHourly.find(name);
  return it == FHourly.end() ? 0 : static_cast<int>(it->second.size());
}

void TzamLoginThrottle::PruneLocked(TimePoint now) {
  for (auto it = FEntries.begin(); it != FEntries.end();)
    if (now - it->second.Until > kForgetAfter)
      it = FEntries.erase(it);
    else
      ++it;
  for (auto it = FHourly.begin(); it != FHourly.end();)
    if (it->second.empty() || now - it->second.back() >= kHour)
      it = FHourly.erase(it);
    else
      ++it;
}

std::vector<std::pair<std::string, int>> TzamLoginThrottle::ThrottledNames() const {
  std::lock_guard lock(FMutex);
  const auto now = NowLocked();
  std::map<std::string, TimePoint> until;
  for (const auto& [key, entry] : FEntries)
    if (entry.Until > now) until[key.first] = std::max(until[key.first], entry.Until);
  std::vector<std::string> names;
  for (const auto& [name, times] : FHourly) names.push_back(name);
  for (const std::string& name : names)
    if (const TimePoint cap = CapUntilLocked(name, now); cap > now)
      until[name] = std::max(until[name], cap);
  std::vector<std::pair<std::string, int>> out;
  for (const auto& [name, t] : until) out.emplace_back(name, WholeSeconds(t - now));
  return out;
}

bool TzamLoginThrottle::Unlock(const std::string& name) {
  std::lock_guard lock(FMutex);
  bool held = FHourly.erase(name) > 0;
  for (auto it = FEntries.begin(); it != FEntries.end();)
    if (it->first.first == name) {
      it = FEntries.erase(it);
      held = true;
    } else {
      ++it;
    }
  return held;
}

std::string TzamLoginThrottle::Message(int seconds) {
  return "Too many failed attempts. Try again in " + std::to_string(seconds) +
         (seconds == 1 ? " second." : " seconds.");
}
