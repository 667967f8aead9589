// What the sign-in throttle shared through PostgreSQL adds to a sign-in: the median time of
// the check made before the hash (SecondsToWait), of recording a failure (the upsert) and a
// success, on a table holding ROWS names that failed within the hour, and of the list the
// security form reads at every render (ThrottledNames) over those rows.
// Run: build/release/bench/bench_core_throttle_pg URI PASSWORD-FILE [ROWS]
// e.g. on a cluster from scripts/pg-cluster start: URI and PASSWORD-FILE as it prints them.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/SecurityDatabase.h"
#include "platform/data/PgConnection.h"

namespace {

double MedianMs(int rounds, const std::function<void(int)>& f) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f(i);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s URI PASSWORD-FILE [ROWS]\n", argv[0]);
    return 2;
  }
  const std::string uri = argv[1], passwordFile = argv[2];
  const int rows = argc > 3 ? std::atoi(argv[3]) : 1000;
  const std::string schema = "bench_throttle_" + std::to_string(getpid());
  TPgConnection admin(nullptr);
  admin.SetConnectionString(uri);
  admin.SetPasswordFile(passwordFile);
  try {
    admin.ExecSQL("CREATE SCHEMA " + schema);
    const std::string scoped = uri + (uri.find('?') == std::string::npos ? "?" : "&") +
                               "options=-csearch_path%3D" + schema;
    auto store = OpenSecurityStore(nullptr, scoped, {passwordFile, ""});
    store->SetThrottlesShared(true);
    TzamLoginThrottle& t = store->SignInThrottle();
    for (int i = 0; i < rows; ++i) t.Failed("user" + std::to_string(i), "10.0.0.1");
    const int rounds = 500;
    const double wait = MedianMs(
        rounds, [&](int i) { t.SecondsToWait("user" + std::to_string(i % rows), "10.0.0.2"); });
    const double failed =
        MedianMs(rounds, [&](int i) { t.Failed("user" + std::to_string(i % rows), "10.0.0.2"); });
    const double succeeded = MedianMs(
        rounds, [&](int i) { t.Succeeded("user" + std::to_string(i % rows), "10.0.0.2"); });
    const double listed = MedianMs(50, [&](int) { t.ThrottledNames(); });
    std::printf(
        "{\"rows\":%d,\"checkMs\":%.3f,\"failedMs\":%.3f,\"succeededMs\":%.3f,"
        "\"throttledNamesMs\":%.3f}\n",
        rows, wait, failed, succeeded, listed);
    store.reset();
    admin.ExecSQL("DROP SCHEMA " + schema + " CASCADE");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    try {
      admin.ExecSQL("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    } catch (const std::exception&) {
      // The cluster is a throw-away one.
    }
    return 1;
  }
  return 0;
}
