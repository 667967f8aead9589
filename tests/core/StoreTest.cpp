// The security tables on both drivers: schema and migration, row order, sign-in, and two
// server processes (two connections) writing the same rows. Each case runs on SQLite (a
// temporary file) and on PostgreSQL (a schema of its own in the test cluster).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "CoreHarness.h"
#include "core/Schema.h"
#include "core/SecurityDatabase.h"
#include "platform/data/PgConnection.h"
#include "platform/data/SqliteConnection.h"
#include "tests/support/PgCluster.h"
#include "tests/support/UniqueName.h"

namespace coretest {
namespace {

// One database, reachable through as many connections as a case needs.
class TBackend {
 public:
  virtual ~TBackend() = default;
  // The database as a host would name it on its command line.
  virtual std::string Name() const = 0;
  virtual TDbPasswordSource Password() const { return {}; }
  // A new, closed connection to the database.
  TDbConnection* Connect(TComponent* owner) const {
    return CreateDbConnection(owner, Name(), Password());
  }
};

class TSqliteBackend : public TBackend {
 public:
  std::string Name() const override { return FFile.Path(); }

 private:
  TTempDb FFile;
};

class TPgBackend : public TBackend {
 public:
  explicit TPgBackend(const testsupport::TPgClusterInfo& cluster)
      : FCluster(cluster), FRoot(nullptr) {
    FSchema = testsupport::UniqueName("core_");
    FAdmin = new TPgConnection(&FRoot);
    FAdmin->SetConnectionString(cluster.Uri);
    FAdmin->SetPasswordFile(cluster.PasswordFile);
    FAdmin->ExecSQL("CREATE SCHEMA " + FSchema);
  }
  ~TPgBackend() override {
    try {
      FAdmin->ExecSQL("SET lock_timeout = '2s'; DROP SCHEMA " + FSchema + " CASCADE");
    } catch (const Exception&) {
      // Goes with the cluster.
    }
  }
  std::string Name() const override {
    return FCluster.Uri + (FCluster.Uri.find('?') == std::string::npos ? "?" : "&") +
           "options=-csearch_path%3D" + FSchema;
  }
  TDbPasswordSource Password() const override { return {FCluster.PasswordFile, ""}; }

 private:
  testsupport::TPgClusterInfo FCluster;
  TComponent FRoot;
  std::string FSchema;
  TPgConnection* FAdmin;
};

struct TBackendKind {
  const char* Name;
  bool Pg;
  // Database() hands out sessions of one process-wide store instead of databases on
  // connections of their own.
  bool Shared = false;
};
inline void PrintTo(const TBackendKind& k, std::ostream* os) {
  *os << k.Name;
}

class StoreTest : public ::testing::TestWithParam<TBackendKind> {
 protected:
  void SetUp() override {
    if (GetParam().Pg) {
      std::string why;
      const testsupport::TPgClusterInfo* cluster = testsupport::SharedPgCluster(&why);
      if (!cluster) GTEST_SKIP() << why;
      B = std::make_unique<TPgBackend>(*cluster);
    } else {
      B = std::make_unique<TSqliteBackend>();
    }
    C = B->Connect(&Root);
  }
  void TearDown() override {
    Sessions.clear();
    Shared.reset();
    Root.DestroyComponents();
  }

  bool Accepts(const std::string& sql) {
    try {
      C->ExecSQL(sql);
      return true;
    } catch (const EDatabaseError&) {
      return false;
    }
  }
  int64_t Count(const std::string& sql) { return C->Query(sql).at(0).at(0).AsInteger(); }
  TzamSecurityDatabase* Database() {
    if (!GetParam().Shared) return new TzamSecurityDatabase(&Root, *B->Connect(&Root));
    if (!Shared) Shared = OpenSecurityStore(nullptr, B->Name(), B->Password());
    Sessions.push_back(Shared->NewDatabase());
    return Sessions.back().get();
  }

  std::unique_ptr<TBackend> B;
  std::unique_ptr<TzamSecurityStore> Shared;
  std::vector<std::unique_ptr<TzamSecurityDatabase>> Sessions;
  TComponent Root{nullptr};
  TDbConnection* C = nullptr;
};

TEST_P(StoreTest, UniqueKeysAreExactAndDefaultsAreThoseANewRecordReliesOn) {
  UpgradeSecuritySchema(*C);
  EXPECT_EQ(SecuritySchemaVersion(*C), kSecuritySchemaVersion);
  struct Case {
    const char* Sql;
    bool Accepted;
  } const cases[] = {
      {R"(INSERT INTO zam_users ("UserName") VALUES ('alice'))", true},
      {R"(INSERT INTO zam_users ("UserName") VALUES ('alice'))", false},
      {R"(INSERT INTO zam_users ("UserName") VALUES ('Alice'))", true},   // case-sensitive
      {R"(INSERT INTO zam_users ("UserName") VALUES ('alice '))", true},  // byte for byte
      {R"(INSERT INTO zam_users ("FullName") VALUES ('no name'))", false},
      {R"(INSERT INTO zam_groups ("GroupName") VALUES ('staff'))", true},
      {R"(INSERT INTO zam_groups ("GroupName") VALUES ('staff'))", false},
      {R"(INSERT INTO zam_permissions ("PermissionName", "FormName") VALUES ('p', 'frmA'))", true},
      {R"(INSERT INTO zam_permissions ("PermissionName", "FormName") VALUES ('p', 'frmA'))", false},
      {R"(INSERT INTO zam_permissions ("PermissionName", "FormName") VALUES ('p', 'frmB'))", true},
      {R"(INSERT INTO zam_permissions ("PermissionName") VALUES ('p'))", true},
      {R"(INSERT INTO zam_permissions ("PermissionName") VALUES ('p'))", false},
      {"INSERT INTO zam_user_permissions VALUES ('alice', 'p')", true},
      {"INSERT INTO zam_user_permissions VALUES ('alice', 'p')", false},
      {"INSERT INTO zam_group_permissions VALUES ('staff', 'p')", true},
      {"INSERT INTO zam_group_permissions VALUES ('staff', 'p')", false},
      {"INSERT INTO zam_group_members VALUES ('alice', 'staff')", true},
      {"INSERT INTO zam_group_members VALUES ('alice', 'staff')", false},
      {"INSERT INTO zam_group_members VALUES ('Alice', 'staff')", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Accepts(c.Sql), c.Accepted);
  }
  const auto row = C->Query(
      R"(SELECT "AccessCount", "Enabled", "Password" FROM zam_users WHERE "UserName" = 'alice')");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0][0].AsInteger(), 0);
  EXPECT_EQ(row[0][1].AsInteger(), 1);
  EXPECT_EQ(row[0][2].AsString(), "");
}

TEST_P(StoreTest, MigrationKeepsEveryRowAndRunningAgainChangesNothing) {
  UpgradeSecuritySchema(*C, 1);
  EXPECT_EQ(SecuritySchemaVersion(*C), 1);
  EXPECT_FALSE(C->TableExists(TzamTableNames::Audit));
  C->ExecSQL(R"(INSERT INTO zam_users ("UserName", "Password") VALUES ('alice', 'h'))");
  C->ExecSQL("INSERT INTO zam_user_permissions VALUES ('alice', 'p')");
  C->ExecSQL(R"(INSERT INTO zam_permissions ("PermissionName", "Item", "Action", "FormName")
                VALUES ('p', 'a,b', 3, 'frmA'))");
  UpgradeSecuritySchema(*C);
  UpgradeSecuritySchema(*C);
  EXPECT_EQ(SecuritySchemaVersion(*C), kSecuritySchemaVersion);
  // The trail's indexes take what the core writes there.
  C->ExecSQL(R"(INSERT INTO zam_audit ("At", "TableName", "RecordKey", "Operation")
                VALUES ('2026-12-24 10:00:00', 'zam_user_permissions', '["alice","p"]', 'insert'))");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_schema_version"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_audit"), 1);
  EXPECT_EQ(C->Query(R"(SELECT "Password" FROM zam_users)")[0][0].AsString(), "h");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_user_permissions"), 1);
  EXPECT_EQ(C->Query(R"(SELECT "Item" FROM zam_permissions)")[0][0].AsString(), "a,b");
  EXPECT_THROW(UpgradeSecuritySchema(*C, kSecuritySchemaVersion + 1), EDatabaseError);
}

// Server processes that start together migrate the same empty database at once.
TEST_P(StoreTest, InstancesMigratingAtOnceLeaveOneSchema) {
  if (!GetParam().Pg) GTEST_SKIP() << "SQLite's writers queue on its file lock";
  constexpr int kInstances = 4;
  TDbConnection* conns[kInstances];
  for (TDbConnection*& c : conns) {
    c = B->Connect(&Root);
    c->Open();
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (TDbConnection* c : conns)
    threads.emplace_back([c, &failures] {
      try {
        UpgradeSecuritySchema(*c);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        ++failures;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(SecuritySchemaVersion(*C), kSecuritySchemaVersion);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_schema_version"), 1);
  // Every table counts its changes for the other processes' datasets.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM pg_trigger WHERE tgname = 'zam_change_counter' AND "
                  "tgrelid::regclass::text LIKE 'zam_%'"),
            7);
}

// After the first start by the tables' owner, an instance may run as a role that may only
// read and write the rows.
TEST_P(StoreTest, AnUpToDateDatabaseServesARoleWithoutSchemaRights) {
  if (!GetParam().Pg) GTEST_SKIP() << "SQLite has no roles";
  UpgradeSecuritySchema(*C);
  const std::string role = "zam_app_" + std::to_string(getpid());
  const std::string schema = C->Query("SELECT current_schema()").at(0).at(0).AsString();
  C->ExecSQL("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role +
             " LOGIN PASSWORD 'app-Pa55'; GRANT USAGE ON SCHEMA " + schema + " TO " + role +
             "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + schema + " TO " +
             role + "; GRANT USAGE ON ALL SEQUENCES IN SCHEMA " + schema + " TO " + role);
  const std::string name = B->Name();
  const std::string uri = "postgresql://" + role + name.substr(name.find('@'));
  setenv("ZAM_CORE_TEST_APP_PASSWORD", "app-Pa55", 1);
  {
    auto store = OpenSecurityStore(nullptr, uri, {"", "ZAM_CORE_TEST_APP_PASSWORD"});
    store->Database().AddUser("alice", "");
    store->Database().AddPermission("p");
    ASSERT_TRUE(store->Manager().UserBindary()->UserPermissions()->AddAccess("alice", "p"));
  }
  unsetenv("ZAM_CORE_TEST_APP_PASSWORD");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_user_permissions"), 1);
  C->ExecSQL("DROP OWNED BY " + role + "; DROP ROLE " + role);
}

TEST_P(StoreTest, TablesListRowsInTheOrderTheyWereAdded) {
  TzamSecurityDatabase* db = Database();
  for (const char* name : {"zed", "amy", "Bob", "carl"}) db->AddUser(name, "");
  for (const char* name : {"sales", "admins"}) db->AddGroup(name);
  std::string users, groups;
  TDataSet& u = db->Users();
  for (u.First(); !u.Eof(); u.Next()) users += u.FieldByName("UserName")->AsString() + " ";
  TDataSet& g = db->Groups();
  for (g.First(); !g.Eof(); g.Next()) groups += g.FieldByName("GroupName")->AsString() + " ";
  EXPECT_EQ(users, "zed amy Bob carl ");
  EXPECT_EQ(groups, "sales admins ");
  // A fresh reader (another process) sees the same order.
  TzamSecurityDatabase* other = Database();
  other->Users().Last();
  EXPECT_EQ(other->Users().FieldByName("UserName")->AsString(), "carl");
}

TEST_P(StoreTest, ASignInThroughAnotherConnectionFindsTheUserAndRecordsTheAccess) {
  TzamSecurityDatabase* admin = Database();
  admin->AddUser("alice", "correct horse", "Alice A.");
  admin->AddPermission("orders.edit");
  ASSERT_TRUE(admin->Manager().UserBindary()->UserPermissions()->AddAccess("alice", "orders.edit"));

  TzamSecurityDatabase* other = Database();
  EXPECT_EQ(other->Manager().Login("alice", "correct horse").Status, lsSignedIn);
  EXPECT_TRUE(other->Manager().HasPermission("orders.edit"));
  EXPECT_FALSE(other->Manager().HasPermission("orders.delete"));
  EXPECT_EQ(Count(R"(SELECT "AccessCount" FROM zam_users WHERE "UserName" = 'alice')"), 1);
  EXPECT_FALSE(C->Query(R"(SELECT "LastAccess" FROM zam_users)")[0][0].IsNull());
  EXPECT_GE(Count("SELECT COUNT(*) FROM zam_audit"), 3);
}

TEST_P(StoreTest, TwoEditorsOfOneUserOneWinsTheOtherIsToldAndNothingIsLost) {
  TzamSecurityDatabase* one = Database();
  one->AddUser("alice", "", "Alice");
  TzamSecurityDatabase* two = Database();
  TDataSet& u1 = one->Users();
  TDataSet& u2 = two->Users();
  u1.First();
  u2.First();
  ASSERT_EQ(u2.FieldByName("FullName")->AsString(), "Alice");

  u1.Edit();
  u1.FieldByName("FullName")->SetAsString("Alice from one");
  u1.Post();
  u2.Edit();
  u2.FieldByName("FullName")->SetAsString("Alice from two");
  try {
    u2.Post();
    ADD_FAILURE() << "the second post went through";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Record changed by another user");
  }
  EXPECT_EQ(u2.State(), dsEdit);  // the editor keeps what was typed
  u2.Cancel();
  u2.First();  // as a tree refresh does
  EXPECT_EQ(u2.FieldByName("FullName")->AsString(), "Alice from one");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_users"), 1);
}

TEST_P(StoreTest, PermissionChecksSeeAnotherConnectionsGrants) {
  TzamSecurityDatabase* one = Database();
  TzamSecurityDatabase* two = Database();
  one->AddUser("alice", "");
  one->AddPermission("p");
  EXPECT_FALSE(two->Manager().UserHasPermission("alice", "p"));
  ASSERT_TRUE(one->Manager().UserBindary()->UserPermissions()->AddAccess("alice", "p"));
  EXPECT_TRUE(two->Manager().UserHasPermission("alice", "p"));
  ASSERT_TRUE(one->Manager().UserBindary()->UserPermissions()->RemoveAccess("alice", "p"));
  EXPECT_FALSE(two->Manager().UserHasPermission("alice", "p"));
}

// A new session must not give an attacker a fresh count of failures.
TEST_P(StoreTest, AFailedSignInThrottlesTheNameInEverySessionOfTheStore) {
  if (!GetParam().Shared) GTEST_SKIP() << "each database counts its own failures";
  TzamSecurityDatabase* first = Database();
  // Time stands still: the one failure's delay (a second) outlasts however slow the checks run.
  const auto now = std::chrono::steady_clock::now();
  first->Manager().SetThrottleClock([now] { return now; });
  first->AddUser("alice", "correct horse");
  // The store's throttle, held still: a slow hash on a loaded machine cannot outlast the
  // first delay.
  first->Manager().SetThrottleClock([t = std::chrono::steady_clock::now()] { return t; });
  EXPECT_EQ(first->Manager().Login("alice", "wrong").Status, lsInvalidCredentials);
  TzamSecurityDatabase* second = Database();
  const TzamLoginResult r = second->Manager().Login("alice", "correct horse");
  EXPECT_EQ(r.Status, lsThrottled);
  EXPECT_GT(r.RetryAfter, 0);
  EXPECT_EQ(second->Manager().Login("bob", "x").Status, lsInvalidCredentials);  // per name
  Sessions.clear();  // the sessions go; the store's count stays
  EXPECT_EQ(Database()->Manager().Login("alice", "correct horse").Status, lsThrottled);
}

TEST_P(StoreTest, OpenSecurityStorePicksTheDriverByTheName) {
  auto store = OpenSecurityStore(nullptr, B->Name(), B->Password());
  EXPECT_EQ(store->Dialect(), GetParam().Pg ? dbPostgreSQL : dbSqlite);
  store->Database().AddUser("alice", "");
  EXPECT_EQ(SecuritySchemaVersion(*C), kSecuritySchemaVersion);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_users"), 1);
  store.reset();  // tables and manager before the connection; nothing left to leak
}

INSTANTIATE_TEST_SUITE_P(Drivers, StoreTest,
                         ::testing::Values(TBackendKind{"Sqlite", false}, TBackendKind{"Pg", true},
                                           TBackendKind{"SqliteShared", false, true},
                                           TBackendKind{"PgShared", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// How the password reaches PostgreSQL: never in the name a command line carries.
TEST(OpenSecurityStorePg, PasswordComesFromAFileOrTheEnvironmentOnly) {
  std::string why;
  const testsupport::TPgClusterInfo* cluster = testsupport::SharedPgCluster(&why);
  if (!cluster) GTEST_SKIP() << why;
  std::string password;
  std::getline(std::ifstream(cluster->PasswordFile), password);
  ASSERT_FALSE(password.empty());
  const TPgBackend db(*cluster);
  const std::string uri = db.Name();  // postgresql://postgres@127.0.0.1:PORT/postgres?options=..

  setenv("ZAM_CORE_TEST_PG_PASSWORD", password.c_str(), 1);
  EXPECT_NO_THROW(OpenSecurityStore(nullptr, uri, {"", "ZAM_CORE_TEST_PG_PASSWORD"}));
  setenv("ZAM_CORE_TEST_PG_PASSWORD", "not it", 1);
  try {
    OpenSecurityStore(nullptr, uri, {"", "ZAM_CORE_TEST_PG_PASSWORD"});
    ADD_FAILURE() << "a wrong password connected";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot connect to database: ", 0), 0u) << e.what();
  }
  unsetenv("ZAM_CORE_TEST_PG_PASSWORD");
  const std::string withPassword = "postgresql://postgres:" + password + uri.substr(uri.find('@'));
  EXPECT_THROW(OpenSecurityStore(nullptr, withPassword, {}), EDatabaseError);
}

}  // namespace
}  // namespace coretest
