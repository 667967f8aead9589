// Dataset layer: scanning, locating and writing through TSqliteTable on a file database.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <random>

#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"

namespace {

constexpr int kRows = 100000;

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("zam_bench_" + std::to_string(getpid()) + "_" + name + ".db"))
      .string();
}

void RemoveDb(const std::string& path) {
  std::error_code ec;
  for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(path + s, ec);
}

std::string UserName(int i) {
  return "user" + std::to_string(i);
}

// A users table of kRows rows in a file database, built once for the scans and look-ups.
struct TUsersDb {
  TComponent Root{nullptr};
  std::string Path = TempPath("users");
  TSqliteConnection* Db = nullptr;
  TSqliteTable* Users = nullptr;

  TUsersDb() {
    RemoveDb(Path);
    Db = new TSqliteConnection(&Root);
    Db->SetDatabaseName(Path);
    Db->ExecSQL(
        "CREATE TABLE users (id INTEGER PRIMARY KEY, username VARCHAR(40) NOT NULL UNIQUE, "
        "fullname VARCHAR(80), enabled BOOLEAN, logins INTEGER)");
    Db->Transaction([&] {
      for (int i = 0; i < kRows; ++i)
        Db->ExecSQL("INSERT INTO users VALUES (?, ?, ?, ?, ?)",
                    {i + 1, UserName(i), "Full Name " + std::to_string(i), i % 2, i % 17});
    });
    Users = Table();
    Users->Open();
  }
  ~TUsersDb() {
    Root.DestroyComponents();
    RemoveDb(Path);
  }
  TSqliteTable* Table() {
    auto* t = new TSqliteTable(&Root);
    t->SetConnection(Db);
    t->SetTableName("users");
    return t;
  }
};

TUsersDb& Users() {
  static TUsersDb db;
  return db;
}

// The security forms' walk: every record, a text field read by name.
void BM_FullScan(benchmark::State& state) {
  TSqliteTable* t = Users().Users;
  for (auto _ : state) {
    size_t chars = 0;
    for (t->First(); !t->Eof(); t->Next()) chars += t->FieldByName("username")->AsString().size();
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond);

// Two fields per record, as the grant trees read user and permission.
void BM_FullScanTwoFields(benchmark::State& state) {
  TSqliteTable* t = Users().Users;
  for (auto _ : state) {
    size_t n = 0;
    for (t->First(); !t->Eof(); t->Next())
      n += t->FieldByName("username")->AsString() == "x" || t->FieldByName("logins")->AsInteger();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FullScanTwoFields)->Unit(benchmark::kMillisecond);

// The same walk with a data-aware control's link attached, as while an editor form is open;
// with controls disabled (Arg 1) the link hears nothing until the end.
void BM_FullScanWithLink(benchmark::State& state) {
  TSqliteTable* t = Users().Users;
  TDataSource source(nullptr);
  source.SetDataSet(t);
  TFieldDataLink link;
  int64_t heard = 0;
  link.SetOnDataChange([&heard] { ++heard; });
  link.SetFieldName("username");
  link.SetDataSource(&source);
  for (auto _ : state) {
    if (state.range(0)) t->DisableControls();
    size_t chars = 0;
    for (t->First(); !t->Eof(); t->Next()) chars += t->FieldByName("username")->AsString().size();
    if (state.range(0)) t->EnableControls();
    benchmark::DoNotOptimize(chars);
  }
  benchmark::DoNotOptimize(heard);
  link.SetDataSource(nullptr);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FullScanWithLink)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// First on a table nobody changed: the price of the change check, paid by every scan (the
// grant trees start one scan per user).
void BM_FirstUnchanged(benchmark::State& state) {
  TSqliteTable* t = Users().Users;
  for (auto _ : state) t->First();
}
BENCHMARK(BM_FirstUnchanged);

// Open: read the whole table into the dataset.
void BM_Open(benchmark::State& state) {
  TSqliteTable* t = Users().Table();
  for (auto _ : state) {
    t->Open();
    t->Close();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  delete t;
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_LocateByKey(benchmark::State& state) {
  TSqliteTable* t = Users().Users;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, kRows - 1);
  std::vector<TVariant> keys;
  for (int i = 0; i < 1024; ++i) keys.emplace_back(UserName(pick(rng)));
  size_t i = 0, found = 0;
  for (auto _ : state) found += t->Locate("username", keys[i++ & 1023]);
  if (found != static_cast<size_t>(state.iterations())) state.SkipWithError("a key was not found");
}
BENCHMARK(BM_LocateByKey);

void BM_LocateTwoFields(benchmark::State& state) {
  TSqliteTable* t = Users().Users;
  std::mt19937 rng(8);
  std::uniform_int_distribution<int> pick(0, kRows - 1);
  std::vector<TVariant> keys;
  for (int i = 0; i < 1024; ++i) {
    const int k = pick(rng);
    keys.push_back(VarArrayOf({UserName(k), k % 17}));
  }
  size_t i = 0, found = 0;
  for (auto _ : state) found += t->Locate("username;logins", keys[i++ & 1023]);
  if (found != static_cast<size_t>(state.iterations())) state.SkipWithError("a key was not found");
}
BENCHMARK(BM_LocateTwoFields);

// A miss on a fresh index: the cost the first Locate after a change pays.
void BM_LocateAfterEdit(benchmark::State& state) {
  TSqliteTable* t = Users().Users;
  for (auto _ : state) {
    t->Edit();
    t->FieldByName("logins")->SetAsInteger(static_cast<int64_t>(state.iterations() % 17));
    t->Post();
    benchmark::DoNotOptimize(t->Locate("username", "nobody"));
  }
}
BENCHMARK(BM_LocateAfterEdit)->Unit(benchmark::kMillisecond);

// First after another connection wrote: the re-read of the whole table.
void BM_FirstAfterOtherWrite(benchmark::State& state) {
  TComponent root(nullptr);
  auto* other = new TSqliteConnection(&root);
  other->SetDatabaseName(Users().Path);
  TSqliteTable* t = Users().Users;
  int64_t n = 0;
  for (auto _ : state) {
    other->ExecSQL("UPDATE users SET logins = ? WHERE id = 1", {++n});
    t->First();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FirstAfterOtherWrite)->Unit(benchmark::kMillisecond);

// Append+Post of 10,000 rows, each its own transaction, into a fresh file database.
void BM_AppendPost10k(benchmark::State& state) {
  const std::string path = TempPath("append");
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDb(path);
    auto root = std::make_unique<TComponent>(nullptr);
    auto* db = new TSqliteConnection(root.get());
    db->SetDatabaseName(path);
    db->ExecSQL(
        "CREATE TABLE grants (id INTEGER PRIMARY KEY, username VARCHAR(40), "
        "permission VARCHAR(40), UNIQUE (username, permission))");
    auto* t = new TSqliteTable(root.get());
    t->SetConnection(db);
    t->SetTableName("grants");
    t->Open();
    state.ResumeTiming();
    for (int i = 0; i < 10000; ++i) {
      t->Append();
      t->FieldByName("username")->SetAsString(UserName(i / 10));
      t->FieldByName("permission")->SetAsString("perm" + std::to_string(i % 10));
      t->Post();
    }
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  RemoveDb(path);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AppendPost10k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
