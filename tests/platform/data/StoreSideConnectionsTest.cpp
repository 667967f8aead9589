// A PostgreSQL table store's side connections: statements on tables no view shows run beside
// the store's own connection, on at most as many more connections as allowed however many
// threads ask at once, and inside a transaction they join it instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/PgConnection.h"
#include "platform/data/StoreTable.h"
#include "platform/data/TableStore.h"
#include "tests/support/PgCluster.h"
#include "tests/support/UniqueName.h"

namespace {

class StoreSideConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    Cluster = testsupport::SharedPgCluster(&why);
    if (!Cluster) GTEST_SKIP() << why;
    Schema = testsupport::UniqueName("pgside_");
    Admin = Connect("");
    Admin->ExecSQL("CREATE SCHEMA " + Schema + "; SET search_path = " + Schema +
                   "; CREATE TABLE t (k text PRIMARY KEY); CREATE TABLE log (line text)");
    Store = std::make_unique<TTableStore>(Connect(Schema));
  }
  void TearDown() override {
    if (!Admin) return;
    Store.reset();
    Admin->ExecSQL("SET lock_timeout = '2s'; DROP SCHEMA IF EXISTS " + Schema + " CASCADE");
  }
  std::unique_ptr<TPgConnection> Connect(const std::string& schema) {
    auto c = std::make_unique<TPgConnection>(nullptr);
    c->SetConnectionString(Cluster->Uri +
                           (schema.empty() ? "" : "?options=-csearch_path%3D" + schema));
    c->SetPasswordFile(Cluster->PasswordFile);
    c->Open();
    return c;
  }
  void AllowSides(int most) {
    Store->SetSideConnections([this] { return std::unique_ptr<TDbConnection>(Connect(Schema)); },
                              most);
  }
  int64_t BackendOf(TDbConnection& c) {
    return c.Query("SELECT pg_backend_pid()").at(0).at(0).AsInteger();
  }
  int64_t StoreBackend() {
    int64_t pid = 0;
    Store->WithConnection([&](TDbConnection& c) { pid = BackendOf(c); });
    return pid;
  }

  const testsupport::TPgClusterInfo* Cluster = nullptr;
  std::string Schema;
  std::unique_ptr<TPgConnection> Admin;
  std::unique_ptr<TTableStore> Store;
};

TEST_F(StoreSideConnections, WithoutSidesTheStoresOwnConnectionRunsIt) {
  int64_t pid = 0;
  Store->WithConnectionOnly([&](TDbConnection& c) { pid = BackendOf(c); });
  EXPECT_EQ(pid, StoreBackend());
}

TEST_F(StoreSideConnections, ManyThreadsShareAtMostTheAllowedSides) {
  AllowSides(2);
  const int64_t own = StoreBackend();
  std::mutex m;
  std::set<int64_t> seen;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < 5; ++n)
        Store->WithConnectionOnly([&](TDbConnection& c) {
          c.ExecSQL("INSERT INTO log VALUES (?)", {TVariant("thread " + std::to_string(i))});
          const int64_t pid = BackendOf(c);
          std::lock_guard lock(m);
          seen.insert(pid);
        });
    });
  for (auto& t : threads) t.join();
  EXPECT_GE(seen.size(), 1u);
  EXPECT_LE(seen.size(), 2u);
  EXPECT_EQ(seen.count(own), 0u);
  EXPECT_EQ(Admin->Query("SELECT COUNT(*) FROM " + Schema + ".log").at(0).at(0).AsInteger(), 40);
}

TEST_F(StoreSideConnections, InsideATransactionItJoinsIt) {
  AllowSides(2);
  auto* view = new TStoreTable(nullptr);
  std::unique_ptr<TStoreTable> owned(view);
  view->SetStore(Store.get());
  view->SetTableName("t");
  view->Open();
  EXPECT_THROW(Store->Transaction([&] {
    view->Append();
    view->FieldByName("k")->SetAsString("a");
    view->Post();
    // The statement sees the transaction's own row, and goes with it.
    Store->WithConnectionOnly([](TDbConnection& c) {
      EXPECT_EQ(c.Query("SELECT COUNT(*) FROM t").at(0).at(0).AsInteger(), 1);
      c.ExecSQL("INSERT INTO log VALUES ('in the transaction')");
    });
    throw EDatabaseError("changed my mind");
  }),
               EDatabaseError);
  EXPECT_EQ(Admin->Query("SELECT COUNT(*) FROM " + Schema + ".log").at(0).at(0).AsInteger(), 0);
  view->Close();
}

}  // namespace
