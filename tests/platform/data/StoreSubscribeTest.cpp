// A store tells its subscribers of every new version of a table: this process's writes and
// what Sync took in from another connection; after Unsubscribe, nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/data/SqliteConnection.h"
#include "platform/data/TableStore.h"
#include "tests/support/UniqueName.h"

namespace {

TEST(StoreSubscribe, SubscribersHearOfWritesAndOfWhatSyncTookInUntilTheyUnsubscribe) {
  const std::string path =
      (std::filesystem::temp_directory_path() / (testsupport::UniqueName("zam_storesub_") + ".db"))
          .string();
  {
    auto c = std::make_unique<TSqliteConnection>(nullptr);
    c->SetDatabaseName(path);
    TTableStore store(std::move(c));
    // Every Sync here is the test's own: the store's watch would take the other's row first.
    store.SetWatchInterval(std::chrono::milliseconds(0));
    store.WithConnection(
        [](TDbConnection& c) { c.ExecSQL("CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER)"); });
    ASSERT_EQ(store.Rows("t")->Count(), 0);
    int told = 0;
    const uint64_t id = store.Subscribe([&] { ++told; });
    const uint64_t seq = store.Insert("t", {TVariant("a"), TVariant(1)}, {true, true});
    EXPECT_EQ(told, 1);
    const TDbRow row = (*store.Rows("t"))[0];
    store.Update("t", seq, row, {TVariant("a"), TVariant(2)}, {false, true});
    EXPECT_EQ(told, 2);
    TSqliteConnection other(nullptr);
    other.SetDatabaseName(path);
    other.Open();
    other.ExecSQL("INSERT INTO t VALUES ('b', 3)");
    EXPECT_TRUE(store.Sync());
    EXPECT_EQ(told, 3);
    EXPECT_FALSE(store.Sync());  // nothing new: nobody is told
    EXPECT_EQ(told, 3);
    store.Unsubscribe(id);
    store.Delete("t", store.Rows("t")->SeqAt(0), (*store.Rows("t"))[0]);
    EXPECT_EQ(told, 3);
    other.Close();
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

}  // namespace
