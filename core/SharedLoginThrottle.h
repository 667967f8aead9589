// TzamSharedLoginThrottle: the sign-in throttle (core/LoginThrottle.h) with its counts in
// the PostgreSQL database, so that every instance serving the database refuses alike: a
// failure counted by one instance delays the next check on all of them, wherever the load
// balancer sends the guesser, and an administrator's Unlock on one lifts it everywhere.
//
// The rules are those of TzamLoginThrottle: the delays per name and address, the hourly cap
// per name, a success forgetting the pair's delay but not its share of the cap. The state is
// one row per purpose, name and address in zam_throttle (core/Schema.h): the failures since
// the pair's last success, the time before which checks are refused, and the times of its
// failures within the last hour (at most the cap). Each call is one statement; a failure is
// one INSERT ... ON CONFLICT DO UPDATE, so failures counted at the same moment by several
// instances all count. Values travel as parameters, never in the SQL text. Rows whose last failure
// is an hour old matter no more and are deleted (at most once a minute, by the instance recording a
// failure).
//
// Time is the database server's clock, one for every instance. A clock set with SetClock
// replaces it (tests move time); give every throttle that shares the table the same one.
//
// When the database cannot be asked, every call raises what the connection raises
// (EDatabaseUnavailable "The database cannot be reached at the moment. Try again shortly.",
// or the store's "The server is busy"): a sign-in is then refused with that message, not let
// through unthrottled.
//
// Thread safety: every member may be called from any thread; the statements run on the
// store's connection, one at a time. Called inside a store transaction, they join it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/LoginThrottle.h"
#include "platform/data/TableStore.h"
#include "platform/rtl/Variant.h"

class TzamSharedLoginThrottle : public TzamLoginThrottle {
 public:
  // Counts in the rows of `purpose` ("sign-in", "password": one table, separate counts).
  // The store must be on PostgreSQL (EDatabaseError otherwise), its schema up to date, and
  // outlive this throttle.
  TzamSharedLoginThrottle(TTableStore& store, std::string purpose);

  void SetClock(Clock clock) override;
  int SecondsToWait(const std::string& name, const std::string& address = {}) const override;
  void Failed(const std::string& name, const std::string& address = {}) override;
  void Succeeded(const std::string& name, const std::string& address = {}) override;
  int Failures(const std::string& name, const std::string& address = {}) const override;
  int FailuresInLastHour(const std::string& name) const override;
  std::vector<std::pair<std::string, int>> ThrottledNames() const override;
  bool Unlock(const std::string& name) override;

 private:
  using Rows = std::vector<std::vector<TVariant>>;
  // The set clock's time in microseconds, or Null for the database's clock.
  TVariant NowParam() const;
  Rows Query(const std::string& sql, const std::vector<TVariant>& params) const;
  int64_t Exec(const std::string& sql, const std::vector<TVariant>& params);
  // Deletes the rows that matter no more, when the last time is a minute ago.
  void TrimIfDue();

  TTableStore& FStore;
  const std::string FPurpose;
  mutable std::mutex FMutex;  // FClock, FLastTrim
  Clock FClock;
  std::chrono::steady_clock::time_point FLastTrim{};
};
