// Several writes through a table store's views as one transaction: committed together, or on
// a refusal none of them, in the database and in the rows every view shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/data/SqliteConnection.h"
#include "platform/data/StoreTable.h"
#include "platform/data/TableStore.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/UniqueName.h"

namespace {

class StoreTransaction : public ::testing::Test {
 protected:
  StoreTransaction() {
    Path =
        (std::filesystem::temp_directory_path() / (testsupport::UniqueName("zam_storetx_") + ".db"))
            .string();
    auto c = std::make_unique<TSqliteConnection>(nullptr);
    c->SetDatabaseName(Path);
    Store = std::make_unique<TTableStore>(std::move(c));
    Store->WithConnection([](TDbConnection& c) {
      c.ExecSQL("CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER)");
      c.ExecSQL("INSERT INTO t VALUES ('a', 1), ('b', 2)");
      c.ExecSQL(
          "CREATE TRIGGER no_z BEFORE INSERT ON t WHEN NEW.k = 'z' BEGIN SELECT RAISE(ABORT, "
          "'z refused'); END");
    });
    One = View();
    Two = View();
  }
  ~StoreTransaction() override {
    Root.DestroyComponents();
    Store.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(Path + suffix);
  }
  TStoreTable* View() {
    auto* t = new TStoreTable(&Root);
    t->SetStore(Store.get());
    t->SetTableName("t");
    t->Open();
    return t;
  }
  static void Add(TDataSet& t, const char* k, int v) {
    t.Append();
    t.FieldByName("k")->SetAsString(k);
    t.FieldByName("v")->SetAsInteger(v);
    t.Post();
  }
  static std::string Keys(TDataSet& t) {
    std::string out;
    for (t.First(); !t.Eof(); t.Next()) out += t.FieldByName("k")->AsString();
    return out;
  }
  std::string StoredKeys() {
    TSqliteConnection c(nullptr);
    c.SetDatabaseName(Path);
    std::string out;
    for (const auto& row : c.Query("SELECT k FROM t ORDER BY rowid")) out += row[0].AsString();
    return out;
  }

  std::string Path;
  TComponent Root{nullptr};
  std::unique_ptr<TTableStore> Store;
  TStoreTable* One;
  TStoreTable* Two;
};

TEST_F(StoreTransaction, WritesCommitTogetherAndEveryViewSeesThem) {
  Store->Transaction([&] {
    Add(*One, "c", 3);
    One->First();
    One->Delete();                                   // 'a'
    Store->Transaction([&] { Add(*One, "d", 4); });  // an inner one joins
  });
  EXPECT_EQ(StoredKeys(), "bcd");
  EXPECT_EQ(Keys(*Two), "bcd");
}

TEST_F(StoreTransaction, ARefusalTakesBackEveryWriteInTheDatabaseAndInTheViews) {
  EXPECT_THROW(Store->Transaction([&] {
    One->First();
    One->Delete();  // 'a'
    Add(*One, "c", 3);
    Add(*One, "z", 26);  // refused by the database
  }),
               EDatabaseError);
  if (One->State() == dsInsert) One->Cancel();
  EXPECT_EQ(StoredKeys(), "ab");
  EXPECT_EQ(Keys(*Two), "ab");
  EXPECT_EQ(Keys(*One), "ab");
  // The store goes on as before.
  Add(*Two, "e", 5);
  EXPECT_EQ(StoredKeys(), "abe");
}

TEST_F(StoreTransaction, OtherThreadsWaitForItAndAreToldWhenItTakesTooLong) {
  Store->SetBusyWait(std::chrono::milliseconds(50));
  std::string other;
  Store->Transaction([&] {
    Add(*One, "c", 3);
    std::thread t([&] {
      try {
        Store->Sync();
        other = "ran";
      } catch (const EDatabaseUnavailable& e) {
        other = e.Message();
      }
    });
    t.join();
  });
  EXPECT_EQ(other, "The server is busy. Try again in a moment.");
  EXPECT_NO_THROW(Store->Sync());
}

}  // namespace
