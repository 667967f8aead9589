// Two servers' table stores on one PostgreSQL database: what one commits reaches the other as
// soon as it has committed, through the announcement (NOTIFY) and the other's listening
// connection, without a Sync of its own: its subscribers are told and its rows have the write.
// A write nobody announced (psql, a server that does not announce) reaches them through the
// store's own watch of the change counter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/data/PgConnection.h"
#include "platform/data/RowSet.h"
#include "platform/data/TableStore.h"
#include "tests/support/PgCluster.h"
#include "tests/support/UniqueName.h"

namespace {

using namespace std::chrono_literals;

class PgListen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    Cluster = testsupport::SharedPgCluster(&why);
    if (!Cluster) GTEST_SKIP() << why;
    Schema = testsupport::UniqueName("pgln_");
    Admin = new TPgConnection(&Root);
    Admin->SetConnectionString(Cluster->Uri);
    Admin->SetPasswordFile(Cluster->PasswordFile);
    Admin->Open();
    Admin->ExecSQL("CREATE SCHEMA " + Schema + "; CREATE TABLE " + Schema +
                   ".t (k text PRIMARY KEY, v int); INSERT INTO " + Schema + ".t VALUES ('a', 1)");
    Here = Store();
    There = Store();
  }
  void TearDown() override {
    if (!Admin) return;
    Here.reset();
    There.reset();
    Admin->ExecSQL("SET lock_timeout = '2s'; DROP SCHEMA IF EXISTS " + Schema + " CASCADE");
    Root.DestroyComponents();
  }
  std::unique_ptr<TTableStore> Store(bool listen = true) {
    auto c = std::make_unique<TPgConnection>(nullptr);
    c->SetConnectionString(Cluster->Uri + "?options=-csearch_path%3D" + Schema);
    c->SetPasswordFile(Cluster->PasswordFile);
    auto store = std::make_unique<TTableStore>(std::move(c));
    if (listen) store->ListenToOtherServers();
    return store;
  }
  std::string Keys(TTableStore& store) {
    std::shared_ptr<const TRowSet> rows = store.Rows("t");
    std::string out;
    for (int i = 0; i < rows->Count(); ++i) out += (*rows)[i].Values[0].AsString();
    return out;
  }

  const testsupport::TPgClusterInfo* Cluster = nullptr;
  std::string Schema;
  TComponent Root{nullptr};
  TPgConnection* Admin = nullptr;
  std::unique_ptr<TTableStore> Here, There;
};

// Subscribed for its life; Wait() returns once the store has told it of a change (false
// after a generous bound, there only so that a broken listener fails instead of hanging).
class TTold {
 public:
  explicit TTold(TTableStore& store) : FStore(store) {
    FId = store.Subscribe([this] {
      std::lock_guard lock(FMutex);
      FChanged = true;
      FTold.notify_all();
    });
  }
  ~TTold() { FStore.Unsubscribe(FId); }
  bool Wait() {
    std::unique_lock lock(FMutex);
    return FTold.wait_for(lock, 30s, [&] { return FChanged; });
  }

 private:
  TTableStore& FStore;
  uint64_t FId = 0;
  std::mutex FMutex;
  std::condition_variable FTold;
  bool FChanged = false;
};

TEST_F(PgListen, AnotherServersCommittedWriteReachesTheSubscribersWithoutASyncHere) {
  ASSERT_EQ(Keys(*Here), "a");
  ASSERT_EQ(Keys(*There), "a");
  {
    TTold told(*Here);
    There->Insert("t", {TVariant("b"), TVariant(2)}, {true, true});
    ASSERT_TRUE(told.Wait());
  }
  EXPECT_EQ(Keys(*Here), "ab");
}

TEST_F(PgListen, ATransactionReachesTheOtherOnceCommittedAndOneTakenBackNever) {
  ASSERT_EQ(Keys(*Here), "a");
  std::mutex m;
  std::condition_variable told;
  int versions = 0;
  const uint64_t id = Here->Subscribe([&] {
    std::lock_guard lock(m);
    ++versions;
    told.notify_all();
  });
  EXPECT_THROW(There->Transaction([&] {
    There->Insert("t", {TVariant("x"), TVariant(9)}, {true, true});
    throw EDatabaseError("taken back");
  }),
               EDatabaseError);
  There->Transaction([&] { There->Insert("t", {TVariant("c"), TVariant(3)}, {true, true}); });
  // The rows are read outside the lock the subscriber takes under the store's.
  std::string seen;
  for (int heard = 0; seen.find('c') == std::string::npos;) {
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(told.wait_for(lock, 30s, [&] { return versions > heard; }));
      heard = versions;
    }
    seen = Keys(*Here);
  }
  Here->Unsubscribe(id);
  EXPECT_EQ(seen, "ac");
}

TEST_F(PgListen, AWriteNobodyAnnouncedReachesTheSubscribersThroughTheStoresWatch) {
  // Neither listens nor announces: only the watch can tell it of the write below.
  std::unique_ptr<TTableStore> quiet = Store(false);
  ASSERT_EQ(Keys(*quiet), "a");
  {
    TTold told(*quiet);
    // As from psql: a plain statement on another connection, no NOTIFY.
    Admin->ExecSQL("INSERT INTO " + Schema + ".t VALUES ('d', 4)");
    ASSERT_TRUE(told.Wait());
  }
  EXPECT_EQ(Keys(*quiet), "ad");
}

TEST_F(PgListen, AfterItsConnectionWasCutTheWatchStillBringsAWriteNobodyAnnounced) {
  std::unique_ptr<TTableStore> quiet = Store(false);
  ASSERT_EQ(Keys(*quiet), "a");
  int64_t backend = 0;
  quiet->WithConnectionOnly([&](TDbConnection& c) {
    backend = c.Query("SELECT pg_backend_pid()").at(0).at(0).AsInteger();
  });
  {
    TTold told(*quiet);
    // The server ends the store's connection (a restart, an administrator), then a write comes.
    Admin->ExecSQL("SELECT pg_terminate_backend(" + std::to_string(backend) + ")");
    Admin->ExecSQL("INSERT INTO " + Schema + ".t VALUES ('e', 5)");
    ASSERT_TRUE(told.Wait());
  }
  EXPECT_EQ(Keys(*quiet), "ae");
}

}  // namespace
