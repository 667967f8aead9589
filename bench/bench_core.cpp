// The security core on a database of 10,000 users, 1,000 groups, 500 permissions,
// 100,000 user grants, 20,000 group grants and 30,000 memberships (SQLite, in memory):
// sign-in (one hash check plus the access stamp) and effective-permission checks.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Password.h"
#include "core/SecurityDatabase.h"

namespace {

constexpr int kUsers = 10000, kGroups = 1000, kPermissions = 500;

struct World {
  TSqliteConnection Conn{nullptr};
  std::unique_ptr<TzamSecurityDatabase> Db;

  World() {
    Conn.SetDatabaseName(":memory:");
    Db = std::make_unique<TzamSecurityDatabase>(nullptr, Conn);
    // Generated in SQL: seeding is not what is measured.
    Conn.Transaction([&] {
      const std::string n =
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
          "WHERE i < ?) ";
      Conn.ExecSQL(n + "INSERT INTO zam_users (UserName) SELECT 'user' || i FROM n",
                   {TVariant(kUsers - 1)});
      Conn.ExecSQL(n + "INSERT INTO zam_groups (GroupName) SELECT 'group' || i FROM n",
                   {TVariant(kGroups - 1)});
      Conn.ExecSQL(n + "INSERT INTO zam_permissions (PermissionName) SELECT 'perm' || i FROM n",
                   {TVariant(kPermissions - 1)});
      Conn.ExecSQL(n + "INSERT INTO zam_user_permissions SELECT 'user' || (i / 10), 'perm' || "
                       "(((i / 10) * 7 + (i % 10) * 13) % 500) FROM n",
                   {TVariant(kUsers * 10 - 1)});
      Conn.ExecSQL(n + "INSERT INTO zam_group_permissions SELECT 'group' || (i / 20), 'perm' || "
                       "(((i / 20) * 11 + (i % 20) * 17) % 500) FROM n",
                   {TVariant(kGroups * 20 - 1)});
      Conn.ExecSQL(n + "INSERT INTO zam_group_members SELECT 'user' || (i / 3), 'group' || "
                       "(((i / 3) * 3 + (i % 3) * 331) % 1000) FROM n",
                   {TVariant(kUsers * 3 - 1)});
    });
    Db->AddUser("bench", "bench password");
    // The tables were filled behind the datasets' backs: let them read it all now.
    for (TDataSet* t :
         {static_cast<TDataSet*>(&Db->Users()), static_cast<TDataSet*>(&Db->UserPermissions()),
          static_cast<TDataSet*>(&Db->Groups()), static_cast<TDataSet*>(&Db->GroupPermissions()),
          static_cast<TDataSet*>(&Db->GroupMembers()), static_cast<TDataSet*>(&Db->Permissions())})
      t->Refresh();
    Db->Manager().InvalidatePermissions();
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_Login(benchmark::State& state) {
  TzamSecurityManager& sm = TheWorld().Db->Manager();
  for (auto _ : state) {
    TzamLoginResult r = sm.Login("bench", "bench password");
    if (!r) state.SkipWithError("login refused");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Login)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HashCheckAlone(benchmark::State& state) {
  const std::string hash = HashPassword("bench password");
  for (auto _ : state) benchmark::DoNotOptimize(VerifyPassword("bench password", hash));
}
BENCHMARK(BM_HashCheckAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HasPermission(benchmark::State& state) {
  TzamSecurityManager& sm = TheWorld().Db->Manager();
  std::vector<std::string> users, perms;
  for (int i = 0; i < 1024; ++i) {
    users.push_back("user" + std::to_string((i * 7919) % kUsers));
    perms.push_back("perm" + std::to_string((i * 104729) % kPermissions));
  }
  sm.UserHasPermission(users[0], perms[0]);  // the index is built outside the loop
  size_t i = 0, held = 0;
  for (auto _ : state) {
    held += sm.UserHasPermission(users[i & 1023], perms[(i * 3) & 1023]);
    ++i;
  }
  state.counters["held"] = benchmark::Counter(static_cast<double>(held) / static_cast<double>(i));
}
BENCHMARK(BM_HasPermission)->Unit(benchmark::kNanosecond);

void BM_HasPermissionSignedIn(benchmark::State& state) {
  TzamSecurityManager& sm = TheWorld().Db->Manager();
  sm.SetCurrentUser("user4242");
  sm.HasPermission("perm1");
  for (auto _ : state) benchmark::DoNotOptimize(sm.HasPermission("perm17"));
}
BENCHMARK(BM_HasPermissionSignedIn)->Unit(benchmark::kNanosecond);

void BM_PermissionIndexRebuild(benchmark::State& state) {
  TzamSecurityManager& sm = TheWorld().Db->Manager();
  for (auto _ : state) {
    sm.InvalidatePermissions();
    benchmark::DoNotOptimize(sm.UserHasPermission("user1", "perm1"));
  }
}
BENCHMARK(BM_PermissionIndexRebuild)->Unit(benchmark::kMillisecond);

void BM_LocateUser(benchmark::State& state) {
  TzamSecurityManager& sm = TheWorld().Db->Manager();
  int i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        sm.UserBindary()->LocateKey(TVariant("user" + std::to_string((i++ * 7919) % kUsers))));
}
BENCHMARK(BM_LocateUser)->Unit(benchmark::kMicrosecond);

// The package's membership tree asks this for every (user, group) pair; most are no member.
void BM_LocateMembershipMiss(benchmark::State& state) {
  auto* members = TheWorld().Db->Manager().GroupBindary()->GroupMembershipBindary();
  int i = 0;
  for (auto _ : state) {
    ++i;
    benchmark::DoNotOptimize(members->LocateKey(VarArrayOf(
        {"user" + std::to_string(i % kUsers), "group" + std::to_string((i * 7) % kGroups)})));
  }
}
BENCHMARK(BM_LocateMembershipMiss)->Unit(benchmark::kMicrosecond);

void BM_GrantAndRevoke(benchmark::State& state) {
  TzamSecurityManager& sm = TheWorld().Db->Manager();
  auto* grants = sm.UserBindary()->UserPermissions();
  for (auto _ : state) {
    if (!grants->AddAccess("user77", "perm499")) state.SkipWithError("grant refused");
    grants->RemoveAccess("user77", "perm499");
  }
}
BENCHMARK(BM_GrantAndRevoke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
