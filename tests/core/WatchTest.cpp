// The manager's hooks on the bound datasets: they chain the host's own handlers, and
// neither a dataset nor the manager going away first leaves anything dangling.
#include <gtest/gtest.h>

#include "core/Password.h"
#include "core/Schema.h"
#include "core/SecurityManager.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteTable.h"

namespace {

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Conn.SetDatabaseName(":memory:");
    UpgradeSecuritySchema(Conn);
    Users = std::make_unique<TSqliteTable>(nullptr);
    Users->SetConnection(&Conn);
    Users->SetTableName(TzamTableNames::Users);
    Source.SetDataSet(Users.get());
    Users->Open();
  }
  void AddUser(const std::string& name, const std::string& password) {
    Users->Append();
    Users->FieldByName("UserName")->SetAsString(name);
    Users->FieldByName("Password")->SetAsString(password);
    Users->Post();
  }
  std::string Stored(const std::string& name) {
    return Conn.Query("SELECT Password FROM zam_users WHERE UserName = ?", {TVariant(name)})
        .at(0)
        .at(0)
        .AsString();
  }

  TSqliteConnection Conn{nullptr};
  TDataSource Source{nullptr};
  std::unique_ptr<TSqliteTable> Users;
};

TEST_F(WatchTest, TheHostsHandlersStillRunAndComeBackWhenTheManagerGoes) {
  int hostBeforePost = 0, hostAfterPost = 0;
  std::string seenByHost;
  Users->SetBeforePost([&](TDataSet* ds) {
    ++hostBeforePost;
    seenByHost = ds->FieldByName("Password")->AsString();
  });
  Users->SetAfterPost([&](TDataSet*) { ++hostAfterPost; });
  {
    TzamSecurityManager sm(nullptr);
    sm.UserBindary()->SetDataSource(&Source);
    AddUser("alice", "typed");
    EXPECT_EQ(hostBeforePost, 1);
    EXPECT_EQ(hostAfterPost, 1);
    EXPECT_EQ(seenByHost, "typed");  // the host sees what was entered, the table a hash
    EXPECT_TRUE(VerifyPassword("typed", Stored("alice")));
  }
  AddUser("bob", "plain");
  EXPECT_EQ(hostBeforePost, 2);
  EXPECT_EQ(hostAfterPost, 2);
  EXPECT_EQ(Stored("bob"), "plain");  // no manager, no hashing: the hooks are gone
}

TEST_F(WatchTest, ADatasetDestroyedUnderTheManagerIsDroppedCleanly) {
  TzamSecurityManager sm(nullptr);
  sm.UserBindary()->SetDataSource(&Source);
  AddUser("alice", "x");
  Users.reset();
  EXPECT_EQ(Source.DataSet(), nullptr);
  try {
    sm.UserBindary()->LocateKey("alice");
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "The DataSource of UserBindary has no DataSet");
  }
}

TEST_F(WatchTest, ADataSetAssignedLaterIsWatchedFromTheNextCoreCall) {
  TDataSource late(nullptr);
  TzamSecurityManager sm(nullptr);
  sm.UserBindary()->SetDataSource(&late);
  late.SetDataSet(Users.get());
  EXPECT_FALSE(sm.UserBindary()->LocateKey("nobody"));
  AddUser("carol", "secret");
  EXPECT_TRUE(IsPasswordHash(Stored("carol")));
}

}  // namespace
