// Throttling of password checks per user name.
//
// After a failed check for a name, further checks for that name are refused, without a hash
// check, until a delay has passed: 1 s after the first failure, 5 s after the second, 10 s
// after the third and 25 s after every later one. A successful check forgets the name.
// Nothing waits: a refused attempt returns at once with the seconds left, so no server
// thread is ever blocked.
//
// The clock is injectable so that tests can move time. Thread safety: every member may be
// called from any thread (one mutex).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/rtl/SysUtils.h"

// Raised where a throttled check cannot answer with a result (the current-password check).
class EzamThrottled : public Exception {
 public:
  explicit EzamThrottled(int seconds);
  int Seconds() const { return FSeconds; }

 private:
  int FSeconds;
};

class TzamLoginThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  TzamLoginThrottle();

  // Replaces the clock (steady_clock::now by default); an empty clock restores it.
  void SetClock(Clock clock);

  // 0 when a check for name may go ahead now, else the whole seconds left (at least 1).
  int SecondsToWait(const std::string& name) const;
  void Failed(const std::string& name);
  void Succeeded(const std::string& name);
  // Failures counted for name since its last success (0 when none are remembered).
  int Failures(const std::string& name) const;

  // "Too many failed attempts. Try again in N seconds." ("in 1 second." for one).
  static std::string Message(int seconds);

 private:
  struct Entry {
    int Failures = 0;
    std::chrono::steady_clock::time_point Until;
  };
  std::chrono::steady_clock::time_point NowLocked() const;
  void PruneLocked(std::chrono::steady_clock::time_point now);

  mutable std::mutex FMutex;
  Clock FClock;
  std::unordered_map<std::string, Entry> FEntries;
};
