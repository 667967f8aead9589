// A store with subscribers notices by itself what another connection or another process
// commits to its SQLite file, and tells them, with no Sync of its own; without subscribers its
// watch makes no rounds; a table another process did not write keeps its version; a store
// still watching stops cleanly when it goes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/data/SqliteConnection.h"
#include "platform/data/TableStore.h"
#include "tests/support/UniqueName.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

class StoreWatch : public ::testing::Test {
 protected:
  StoreWatch() {
    Path = (std::filesystem::temp_directory_path() /
            (testsupport::UniqueName("zam_storewatch_") + ".db"))
               .string();
    auto c = std::make_unique<TSqliteConnection>(nullptr);
    c->SetDatabaseName(Path);
    Store = std::make_unique<TTableStore>(std::move(c));
    Store->WithConnection([](TDbConnection& c) {
      c.ExecSQL("CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER); INSERT INTO t VALUES ('a', 1)");
    });
  }
  ~StoreWatch() override {
    Store.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(Path + suffix);
  }
  std::string Keys() {
    std::shared_ptr<const TRowSet> rows = Store->Rows("t");
    std::string out;
    for (int i = 0; i < rows->Count(); ++i) out += (*rows)[i].Values[0].AsString();
    return out;
  }
  // Waits until a subscriber has been told `count` times; false when it never is (the bound
  // only keeps a broken watch from hanging the test).
  bool Told(int count) {
    std::unique_lock lock(M);
    return Heard.wait_for(lock, 30s, [&] { return Times >= count; });
  }
  uint64_t Listen() {
    return Store->Subscribe([this] {
      std::lock_guard lock(M);
      ++Times;
      Heard.notify_all();
    });
  }

  std::string Path;
  std::unique_ptr<TTableStore> Store;
  std::mutex M;
  std::condition_variable Heard;
  int Times = 0;  // M
};

void WriteThroughAnotherConnection(const std::string& path, const std::string& sql) {
  TSqliteConnection other(nullptr);
  other.SetDatabaseName(path);
  other.Open();
  other.ExecSQL(sql);
  other.Close();
}

// The sqlite3 shell, as an operator would run it beside the server.
void WriteThroughTheShell(const std::string& path, const std::string& sql) {
  const char* shell = "/usr/bin/sqlite3";
  if (access(shell, X_OK) != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
  std::string timeout = ".timeout 5000";
  std::vector<char*> argv = {
      const_cast<char*>(shell),        const_cast<char*>("-cmd"),      timeout.data(),
      const_cast<char*>(path.c_str()), const_cast<char*>(sql.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, shell, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sqlite3 failed: " << sql;
}

TEST_F(StoreWatch, WhatOthersCommitReachesTheSubscribersWithoutASyncHere) {
  const struct {
    const char* who;
    std::function<void(const std::string&, const std::string&)> write;
  } writers[] = {
      {"another connection of this process", WriteThroughAnotherConnection},
      {"another process", WriteThroughTheShell},
  };
  ASSERT_EQ(Keys(), "a");
  const uint64_t id = Listen();
  std::string want = "a";
  int count = 0;
  for (const auto& w : writers) {
    SCOPED_TRACE(w.who);
    const std::string key(1, static_cast<char>('b' + count));
    std::string sql = "INSERT INTO t VALUES ('";
    sql.append(key).append("', 2)");
    w.write(Path, sql);
    if (HasFatalFailure() || IsSkipped()) break;
    ASSERT_TRUE(Told(++count));
    want += key;
    EXPECT_EQ(Keys(), want);
  }
  Store->Unsubscribe(id);
}

TEST_F(StoreWatch, WithoutSubscribersTheWatchMakesNoRoundsAndTakesNothingIn) {
  Store->SetWatchInterval(10ms);
  ASSERT_EQ(Keys(), "a");  // the store watches the tables it has read
  EXPECT_EQ(Store->WatchRounds(), 0u);
  const uint64_t id = Listen();
  WriteThroughAnotherConnection(Path, "INSERT INTO t VALUES ('b', 2)");
  ASSERT_TRUE(Told(1));
  Store->Unsubscribe(id);
  const unsigned long rounds = Store->WatchRounds();
  EXPECT_GT(rounds, 0u);
  WriteThroughAnotherConnection(Path, "INSERT INTO t VALUES ('c', 3)");
  // Several intervals: a watch still going would have taken the row in meanwhile.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Store->WatchRounds(), rounds);
  EXPECT_EQ(Keys(), "ab");
  // A new subscriber starts it again, and what it missed is taken in.
  const uint64_t again = Listen();
  ASSERT_TRUE(Told(2));
  EXPECT_EQ(Keys(), "abc");
  Store->Unsubscribe(again);
}

TEST_F(StoreWatch, ATableNobodyWroteKeepsItsVersionAndTellsNobody) {
  Store->WithConnection([](TDbConnection& c) {
    c.ExecSQL("CREATE TABLE u (k TEXT PRIMARY KEY); INSERT INTO u VALUES ('x')");
  });
  ASSERT_EQ(Keys(), "a");
  const std::shared_ptr<const TRowSet> before = Store->Rows("u");
  const uint64_t id = Listen();
  // SQLite tells only that the file changed: both tables are read again.
  WriteThroughAnotherConnection(Path, "INSERT INTO t VALUES ('b', 2)");
  ASSERT_TRUE(Told(1));
  Store->Sync();  // waits for the watch's round to end
  Store->Unsubscribe(id);
  EXPECT_EQ(Keys(), "ab");
  EXPECT_EQ(Store->Rows("u"), before);
  std::lock_guard lock(M);
  EXPECT_EQ(Times, 1);
}

TEST_F(StoreWatch, AStoreGoesCleanlyWhileItsWatchIsBusy) {
  Store->SetWatchInterval(1ms);
  ASSERT_EQ(Keys(), "a");
  Listen();
  for (int i = 0; i < 20; ++i)
    Store->Insert("t", {TVariant(std::string("k").append(std::to_string(i))), TVariant(i)},
                  {true, true});
  WriteThroughAnotherConnection(Path, "UPDATE t SET v = v + 1");
  ASSERT_TRUE(Told(21));
  // Still subscribed, the watch going every millisecond: the store stops it before its
  // tables go.
  Store.reset();
  SUCCEED();
}

}  // namespace
