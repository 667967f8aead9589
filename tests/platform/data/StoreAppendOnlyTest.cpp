// A table a store only adds to: written through its views, never held in memory or re-read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/data/SqliteConnection.h"
#include "platform/data/StoreTable.h"
#include "platform/data/TableStore.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/UniqueName.h"

namespace {

TEST(StoreAppendOnly, RowsAreWrittenButNotKeptAndNeverChanged) {
  const std::string path =
      (std::filesystem::temp_directory_path() / (testsupport::UniqueName("zam_storeao_") + ".db"))
          .string();
  {
    auto c = std::make_unique<TSqliteConnection>(nullptr);
    c->SetDatabaseName(path);
    TTableStore store(std::move(c));
    store.WithConnection([](TDbConnection& c) {
      c.ExecSQL("CREATE TABLE trail (id INTEGER PRIMARY KEY, what TEXT)");
      c.ExecSQL("INSERT INTO trail (what) VALUES ('before')");
    });
    store.SetAppendOnly("Trail");
    TComponent root(nullptr);
    auto* view = new TStoreTable(&root);
    view->SetStore(&store);
    view->SetTableName("trail");
    view->Open();
    EXPECT_EQ(view->RecordCount(), 0);  // nothing read into memory
    view->Append();
    view->FieldByName("what")->SetAsString("added");
    view->Post();
    EXPECT_EQ(store.Rows("trail")->Count(), 0);
    store.WithConnection([](TDbConnection& c) {
      EXPECT_EQ(c.Query("SELECT COUNT(*) FROM trail").at(0).at(0).AsInteger(), 2);
      c.ExecSQL("INSERT INTO trail (what) VALUES ('elsewhere')");
    });
    EXPECT_FALSE(store.Sync());  // another writer's rows are not read either
    TDbRow row;
    EXPECT_THROW(store.Delete("trail", 1, row), EDatabaseError);
    view->Close();
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

}  // namespace
