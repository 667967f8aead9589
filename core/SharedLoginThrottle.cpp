#include "core/SharedLoginThrottle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rtl/SysUtils.h"

namespace {

// Every statement that needs the time starts from one "now": the set clock's microseconds
// ($1), else the server's clock, the same for every instance.
std::string WithNow(const char* statement) {
  return std::string(
             "WITH c AS (SELECT COALESCE(to_timestamp($1::bigint / 1000000.0), "
             "clock_timestamp()) AS t) ")
      .append(statement);
}

const std::string kWait = WithNow(R"sql(
SELECT EXTRACT(EPOCH FROM GREATEST(
  (SELECT r."Until" FROM zam_throttle r
    WHERE r."Purpose" = $2 AND r."UserName" = $3 AND r."Address" = $4),
  (SELECT x + interval '1 hour' FROM zam_throttle r, unnest(r."Recent") AS x
    WHERE r."Purpose" = $2 AND r."UserName" = $3 AND x > c.t - interval '1 hour'
    ORDER BY x DESC OFFSET $5::integer - 1 LIMIT 1)) - c.t) * 1000
FROM c)sql");

// The pair's count and delay, and its failure among the name's recent ones (the newest
// cap-many within the hour), in one statement: of instances failing the same pair at once,
// each adds its own (the conflicting insert waits for the other's row, then updates it).
const std::string kFailed = WithNow(R"sql(
INSERT INTO zam_throttle AS r
  ("Purpose", "UserName", "Address", "Failures", "Until", "Recent", "LastFailed")
SELECT $2, $3, $4, 1, c.t + $5::integer * interval '1 second', ARRAY[c.t], c.t FROM c
ON CONFLICT ("Purpose", "UserName", "Address") DO UPDATE SET
  "Failures" = r."Failures" + 1,
  "Until" = EXCLUDED."LastFailed" + (CASE r."Failures" + 1 WHEN 1 THEN $5::integer
    WHEN 2 THEN $6::integer WHEN 3 THEN $7::integer ELSE $8::integer END) * interval '1 second',
  "Recent" = ARRAY(SELECT k.x FROM (SELECT x FROM unnest(r."Recent" || EXCLUDED."LastFailed") AS x
    WHERE x > EXCLUDED."LastFailed" - interval '1 hour' ORDER BY x DESC LIMIT $9::integer) AS k
    ORDER BY k.x),
  "LastFailed" = EXCLUDED."LastFailed")sql");

// The pair's delay goes; its failures stay in the name's hourly count.
const std::string kSucceeded = WithNow(R"sql(
UPDATE zam_throttle r SET "Failures" = 0, "Until" = LEAST(r."Until", c.t) FROM c
WHERE r."Purpose" = $2 AND r."UserName" = $3 AND r."Address" = $4)sql");

const char* const kFailures = R"sql(
SELECT "Failures" FROM zam_throttle
WHERE "Purpose" = $1 AND "UserName" = $2 AND "Address" = $3)sql";

const std::string kHourly = WithNow(R"sql(
SELECT LEAST(COUNT(*), $4::integer) FROM zam_throttle r, unnest(r."Recent") AS x, c
WHERE r."Purpose" = $2 AND r."UserName" = $3 AND x > c.t - interval '1 hour')sql");

// Per name, the latest of its pairs' delays and of its hourly cap (the cap-th newest failure
// within the hour, plus an hour). Only names with cap-many failures kept (some may be older
// than the hour) have their failures taken apart: among many names failing a few times each,
// the list costs a scan of the rows, not a sort of every failure.
const std::string kThrottled = WithNow(R"sql(,
capped AS (
  SELECT r."UserName" AS n FROM zam_throttle r, c
  WHERE r."Purpose" = $2 AND r."LastFailed" > c.t - interval '1 hour'
  GROUP BY r."UserName" HAVING SUM(cardinality(r."Recent")) >= $3::integer),
waits AS (
  SELECT r."UserName" AS n, r."Until" AS u FROM zam_throttle r, c
  WHERE r."Purpose" = $2 AND r."Until" > c.t
  UNION ALL
  SELECT s.n, s.x + interval '1 hour' FROM (
    SELECT r."UserName" AS n, x,
      row_number() OVER (PARTITION BY r."UserName" ORDER BY x DESC) AS k
    FROM zam_throttle r JOIN capped ON capped.n = r."UserName", unnest(r."Recent") AS x, c
    WHERE r."Purpose" = $2 AND x > c.t - interval '1 hour') AS s
  WHERE s.k = $3::integer)
SELECT w.n, EXTRACT(EPOCH FROM MAX(w.u) - MIN(c.t)) * 1000 FROM waits w, c
GROUP BY w.n HAVING MAX(w.u) > MIN(c.t))sql");

const char* const kUnlock = R"sql(
DELETE FROM zam_throttle WHERE "Purpose" = $1 AND "UserName" = $2)sql";

// Neither delay nor cap is left in a row whose last failure is an hour old.
const std::string kTrim = WithNow(R"sql(
DELETE FROM zam_throttle r USING c
WHERE r."LastFailed" <= c.t - interval '1 hour' AND r."Until" <= c.t)sql");

constexpr std::chrono::minutes kTrimEvery{1};

// Milliseconds left as the database tells them; 0 when none.
int SecondsOf(const TVariant& ms) {
  if (ms.IsNull()) return 0;
  const double left = std::floor(ms.AsFloat());
  if (left <= 0) return 0;
  return TzamLoginThrottle::WholeSecondsLeft(
      std::chrono::milliseconds(static_cast<long long>(left)));
}

}  // namespace

TzamSharedLoginThrottle::TzamSharedLoginThrottle(TTableStore& store, std::string purpose)
    : FStore(store), FPurpose(std::move(purpose)) {
  if (store.Dialect() != dbPostgreSQL)
    throw EDatabaseError("The sign-in throttle is shared through PostgreSQL only.");
}

void TzamSharedLoginThrottle::SetClock(Clock clock) {
  std::lock_guard lock(FMutex);
  FClock = std::move(clock);
}

TVariant TzamSharedLoginThrottle::NowParam() const {
  std::lock_guard lock(FMutex);
  if (!FClock) return Null;
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(FClock().time_since_epoch());
  return TVariant(static_cast<int64_t>(us.count()));
}

TzamSharedLoginThrottle::Rows TzamSharedLoginThrottle::Query(
    const std::string& sql, const std::vector<TVariant>& params) const {
  Rows rows;
  FStore.WithConnectionOnly([&](TDbConnection& c) { rows = c.Query(sql, params); });
  return rows;
}

int64_t TzamSharedLoginThrottle::Exec(const std::string& sql, const std::vector<TVariant>& params) {
  int64_t changed = 0;
  FStore.WithConnectionOnly([&](TDbConnection& c) { changed = c.ExecSQL(sql, params); });
  return changed;
}

int TzamSharedLoginThrottle::SecondsToWait(const std::string& name,
                                           const std::string& address) const {
  const Rows rows = Query(kWait, {NowParam(), TVariant(FPurpose), TVariant(name), TVariant(address),
                                  TVariant(static_cast<int64_t>(kHourlyCap))});
  return rows.empty() || rows[0].empty() ? 0 : SecondsOf(rows[0][0]);
}

void TzamSharedLoginThrottle::Failed(const std::string& name, const std::string& address) {
  TrimIfDue();
  std::vector<TVariant> params = {NowParam(), TVariant(FPurpose), TVariant(name),
                                  TVariant(address)};
  for (int n = 1; n <= 4; ++n) params.emplace_back(static_cast<int64_t>(DelayAfter(n).count()));
  params.emplace_back(static_cast<int64_t>(kHourlyCap));
  Exec(kFailed, params);
}

void TzamSharedLoginThrottle::Succeeded(const std::string& name, const std::string& address) {
  Exec(kSucceeded, {NowParam(), TVariant(FPurpose), TVariant(name), TVariant(address)});
}

int TzamSharedLoginThrottle::Failures(const std::string& name, const std::string& address) const {
  const Rows rows = Query(kFailures, {TVariant(FPurpose), TVariant(name), TVariant(address)});
  return rows.empty() ? 0 : static_cast<int>(rows[0].at(0).AsInteger());
}

int TzamSharedLoginThrottle::FailuresInLastHour(const std::string& name) const {
  const Rows rows = Query(kHourly, {NowParam(), TVariant(FPurpose), TVariant(name),
                                    TVariant(static_cast<int64_t>(kHourlyCap))});
  return rows.empty() ? 0 : static_cast<int>(rows[0].at(0).AsInteger());
}

std::vector<std::pair<std::string, int>> TzamSharedLoginThrottle::ThrottledNames() const {
  const Rows rows = Query(
      kThrottled, {NowParam(), TVariant(FPurpose), TVariant(static_cast<int64_t>(kHourlyCap))});
  std::vector<std::pair<std::string, int>> out;
  for (const auto& row : rows)
    if (const int seconds = SecondsOf(row.at(1))) out.emplace_back(row.at(0).AsString(), seconds);
  // Byte order, as the process's own throttle sorts, whatever the database's collation.
  std::sort(out.begin(), out.end());
  return out;
}

bool TzamSharedLoginThrottle::Unlock(const std::string& name) {
  return Exec(kUnlock, {TVariant(FPurpose), TVariant(name)}) > 0;
}

void TzamSharedLoginThrottle::TrimIfDue() {
  {
    std::lock_guard lock(FMutex);
    const auto now = FClock ? FClock() : std::chrono::steady_clock::now();
    if (FLastTrim != std::chrono::steady_clock::time_point{} && now - FLastTrim < kTrimEvery)
      return;
    FLastTrim = now;
  }
  Exec(kTrim, {NowParam()});
}
