// Throttling of password checks per user name and client address.
//
// After a failed check for a name from an address, further checks for that name from that
// address are refused, without a hash check, until a delay has passed: 1 s after the first
// failure, 5 s after the second, 10 s after the third and 25 s after every later one. A
// successful check from the address forgets the pair. Someone failing from one address
// therefore cannot keep the name's owner out elsewhere; the owner signs in from an address
// that has not failed.
//
// Guessing from many addresses is bounded per name: once a name has collected kHourlyCap
// failures within the last hour (from all addresses together), checks for it are refused
// from every address until the oldest of those failures is an hour old. A success does not
// lift that cap: it would hand whoever is guessing a fresh allowance.
//
// The address "" stands for "not known" and is a pair of its own; callers that never know
// the address get one delay per name.
//
// Nothing waits: a refused attempt returns at once with the seconds left, so no server
// thread is ever blocked. The clock is injectable so that tests can move time. Thread
// safety: every member may be called from any thread (one mutex).
//
// This one keeps its counts in the process; TzamSharedLoginThrottle
// (core/SharedLoginThrottle.h) keeps them in the database, for instances that serve one user
// base together.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

  // Failed checks of one name within an hour, from all addresses, after which the name is
  // refused everywhere.
  static constexpr int kHourlyCap = 100;

  TzamLoginThrottle();
  virtual ~TzamLoginThrottle() = default;
  TzamLoginThrottle(const TzamLoginThrottle&) = delete;
  TzamLoginThrottle& operator=(const TzamLoginThrottle&) = delete;

  // Replaces the clock (steady_clock::now by default); an empty clock restores it.
  virtual void SetClock(Clock clock);

  // 0 when a check for name from address may go ahead now, else the whole seconds left (at
  // least 1).
  virtual int SecondsToWait(const std::string& name, const std::string& address = {}) const;
  virtual void Failed(const std::string& name, const std::string& address = {});
  virtual void Succeeded(const std::string& name, const std::string& address = {});
  // Failures counted for the pair since its last success (0 when none are remembered).
  virtual int Failures(const std::string& name, const std::string& address = {}) const;
  // Failures of name within the last hour, from every address.
  virtual int FailuresInLastHour(const std::string& name) const;

  // The names a check is refused for right now, from some address or (the hourly cap) from
  // all, each once with the longest wait in whole seconds; sorted by name.
  virtual std::vector<std::pair<std::string, int>> ThrottledNames() const;
  // Forgets every failure of name, from every address and within the hour (the hourly cap
  // included): an administrator's decision that the name's owner may try again at once.
  // False when nothing was held.
  virtual bool Unlock(const std::string& name);

  // "Too many failed attempts. Try again in N seconds." ("in 1 second." for one).
  static std::string Message(int seconds);
  // The delay after the pair's nth failure in a row: 1, 5, 10, then 25 s.
  static std::chrono::seconds DelayAfter(int failures);
  // A wait as SecondsToWait tells it: whole seconds, rounded up, at least 1.
  static int WholeSecondsLeft(std::chrono::milliseconds left);

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Entry {
    int Failures = 0;
    TimePoint Until;
  };
  using Key = std::pair<std::string, std::string>;  // name, address
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };

  TimePoint NowLocked() const;
  void PruneLocked(TimePoint now);
  // When the name's hourly cap lifts, or a time not after now when it does not apply.
  TimePoint CapUntilLocked(const std::string& name, TimePoint now) const;

  mutable std::mutex FMutex;
  Clock FClock;
  std::unordered_map<Key, Entry, KeyHash> FEntries;
  // Times of each name's failures within the last hour (at most kHourlyCap kept: the cap
  // needs no more), oldest first.
  mutable std::unordered_map<std::string, std::deque<TimePoint>> FHourly;
};
