// What one write made elsewhere costs a PostgreSQL table store: the time of Sync() after
// another connection inserted one row into a table of 100,000 rows, with the table's change
// log (the changed row alone is read) and without it (a table without a primary key, read
// again whole), both in the same run.
// Run: build/release/bench/bench_data_pg_sync URI PASSWORD-FILE [ROWS]
// e.g. on a cluster from scripts/pg-cluster start: URI and PASSWORD-FILE as it prints them.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/PgConnection.h"
#include "platform/data/TableStore.h"

namespace {

std::unique_ptr<TPgConnection> Connect(const std::string& uri, const std::string& passwordFile) {
  auto c = std::make_unique<TPgConnection>(nullptr);
  c->SetConnectionString(uri);
  c->SetPasswordFile(passwordFile);
  c->Open();
  return c;
}

// Median milliseconds of Sync after one row inserted by `other`, over `rounds` rounds.
double MedianSyncMs(TTableStore& store, TPgConnection& other, const std::string& table, int rounds,
                    int& serial) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    other.ExecSQL("INSERT INTO " + table + " VALUES ('x" + std::to_string(++serial) + "', 'p')");
    const auto start = std::chrono::steady_clock::now();
    store.Sync();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    if (store.Rows(table)->Count() <= 0) std::abort();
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
  const int rows = argc > 3 ? std::atoi(argv[3]) : 100000;
  const std::string schema = "bench_sync_" + std::to_string(getpid());
  try {
    auto admin = Connect(uri, passwordFile);
    admin->ExecSQL("CREATE SCHEMA " + schema);
    const std::string scoped = uri + (uri.find('?') == std::string::npos ? "?" : "&") +
                               "options=-csearch_path%3D" + schema;
    auto other = Connect(scoped, passwordFile);
    // Without a primary key a table has no log to list its changes: it is read again whole.
    for (const char* t :
         {"logged (u text, p text, PRIMARY KEY (u, p))", "unlogged (u text, p text)"})
      other->ExecSQL(std::string("CREATE TABLE ") + t + "; INSERT INTO " +
                     std::string(t).substr(0, std::string(t).find(' ')) +
                     " SELECT 'u' || i, 'p' || (i % 500) FROM generate_series(1, " +
                     std::to_string(rows) + ") AS i");
    TTableStore store(Connect(scoped, passwordFile));
    store.Rows("logged");
    TTableStore plain(Connect(scoped, passwordFile));
    plain.Rows("unlogged");
    int serial = 0;
    const int rounds = 21;
    const double logged = MedianSyncMs(store, *other, "logged", rounds, serial);
    const double whole = MedianSyncMs(plain, *other, "unlogged", rounds, serial);
    std::printf(
        "sync after one row written elsewhere, %d rows: %.2f ms row by row, %.2f ms read "
        "again whole (%.0fx)\n",
        rows, logged, whole, whole / logged);
    admin->ExecSQL("DROP SCHEMA " + schema + " CASCADE");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
