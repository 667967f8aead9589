// Sign-in on a database the server may only read (a replica, a read-only mount) and when the
// audit row of the access stamp cannot be written: the password decides, the stamp is
// skipped and logged, and every other write is refused as before. On both drivers, on a
// database of its own connection and on a session of a process-wide store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "CoreHarness.h"
#include "core/SecurityDatabase.h"
#include "platform/data/PgConnection.h"
#include "platform/data/SqliteConnection.h"
#include "tests/support/PgCluster.h"

namespace coretest {
namespace {

struct TReadOnlyKind {
  const char* Name;
  bool Pg;
  bool Shared;  // a session of OpenSecurityStore instead of a database on a connection
};
inline void PrintTo(const TReadOnlyKind& k, std::ostream* os) {
  *os << k.Name;
}

class ReadOnlySignIn : public ::testing::TestWithParam<TReadOnlyKind> {
 protected:
  void SetUp() override {
    if (GetParam().Pg) {
      std::string why;
      const testsupport::TPgClusterInfo* cluster = testsupport::SharedPgCluster(&why);
      if (!cluster) GTEST_SKIP() << why;
      static std::atomic<int> serial{0};
      const std::string schema = "ro_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
      FPgSchema = schema;
      FPgUri = cluster->Uri;
      FPassword = {cluster->PasswordFile, ""};
      Admin = CreateDbConnection(&Root, FPgUri, FPassword);
      Admin->ExecSQL("CREATE SCHEMA " + schema);
    }
    Admin = CreateDbConnection(&Root, Name(false), FPassword);
    // The tables and the user, written while the database could still be written.
    TzamSecurityDatabase seed(nullptr, *Admin);
    seed.AddUser("alice", "s3cret-Vq8kLm", "Alice A.");
    AuditRows = Count("SELECT COUNT(*) FROM zam_audit");
  }
  void TearDown() override {
    Sessions.clear();
    Store.reset();
    if (!FPgSchema.empty()) {
      try {
        Admin->ExecSQL("SET lock_timeout = '2s'; DROP SCHEMA " + FPgSchema + " CASCADE");
      } catch (const Exception&) {
        // Goes with the cluster.
      }
    }
    Root.DestroyComponents();
  }

  // The database as a host names it; readOnly: as a server that may only read it sees it.
  std::string Name(bool readOnly) const {
    if (!GetParam().Pg) return readOnly ? "file:" + FFile.Path() + "?mode=ro" : FFile.Path();
    std::string options = "-csearch_path%3D" + FPgSchema;
    if (readOnly) options += "%20-cdefault_transaction_read_only%3Don";
    return FPgUri + (FPgUri.find('?') == std::string::npos ? "?" : "&") + "options=" + options;
  }

  // A session as the server makes it, on the database as `name` reaches it.
  TzamSecurityDatabase& Session(const std::string& name) {
    if (!GetParam().Shared)
      return *new TzamSecurityDatabase(&Root, *CreateDbConnection(&Root, name, FPassword));
    if (!Store) Store = OpenSecurityStore(nullptr, name, FPassword);
    Sessions.push_back(Store->NewDatabase());
    return *Sessions.back();
  }

  int64_t Count(const std::string& sql) { return Admin->Query(sql).at(0).at(0).AsInteger(); }
  int64_t AccessCount() {
    return Count(R"(SELECT "AccessCount" FROM zam_users WHERE "UserName" = 'alice')");
  }

  TComponent Root{nullptr};
  TTempDb FFile;
  std::string FPgUri, FPgSchema;
  TDbPasswordSource FPassword;
  TDbConnection* Admin = nullptr;
  int64_t AuditRows = 0;
  std::unique_ptr<TzamSecurityStore> Store;
  std::vector<std::unique_ptr<TzamSecurityDatabase>> Sessions;
};

TEST_P(ReadOnlySignIn, TheRightPasswordSignsInWithoutTheStampWhichIsLogged) {
  TzamSecurityDatabase& db = Session(Name(true));
  TzamSecurityManager& sm = db.Manager();

  ::testing::internal::CaptureStderr();
  const TzamLoginResult r = sm.Login("alice", "s3cret-Vq8kLm");
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(r.Status, lsSignedIn) << r.Message;
  EXPECT_EQ(sm.CurrentUser(), "alice");
  EXPECT_TRUE(sm.VerifyCurrentPassword("s3cret-Vq8kLm"));
  EXPECT_NE(log.find("Sign-in of \"alice\": the access count and last access were not recorded"),
            std::string::npos)
      << log;
  // Nothing half-posted: the record reads as stored and the next edit starts afresh.
  EXPECT_EQ(db.Users().State(), dsBrowse);
  EXPECT_EQ(db.Users().FieldByName("UserName")->AsString(), "alice");
  EXPECT_EQ(db.Users().FieldByName("AccessCount")->AsInteger(), 0);
  EXPECT_TRUE(db.Users().FieldByName("LastAccess")->IsNull());
  EXPECT_EQ(AccessCount(), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_audit"), AuditRows);

  // A wrong password is still refused, and throttled, as anywhere.
  sm.Logout();
  EXPECT_EQ(sm.Login("alice", "wrong").Status, lsInvalidCredentials);
  EXPECT_EQ(sm.Login("alice", "s3cret-Vq8kLm").Status, lsThrottled);
}

TEST_P(ReadOnlySignIn, WritesOtherThanTheStampStillFail) {
  TzamSecurityDatabase& db = Session(Name(true));
  TzamSecurityManager& sm = db.Manager();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(sm.Login("alice", "s3cret-Vq8kLm"));
  ::testing::internal::GetCapturedStderr();

  EXPECT_THROW(sm.ModifyPassword("n3w-Vq8kLm-pw"), EDatabaseError);
  EXPECT_EQ(db.Users().State(), dsBrowse);
  EXPECT_TRUE(sm.VerifyCurrentPassword("s3cret-Vq8kLm"));
  EXPECT_THROW(db.AddUser("bob", ""), EDatabaseError);
  EXPECT_EQ(db.Users().State(), dsBrowse);
  EXPECT_THROW(db.AddGroup("staff"), EDatabaseError);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_users"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_groups"), 0);
}

TEST_P(ReadOnlySignIn, AStampWhoseAuditRowIsRefusedStillSignsIn) {
  // The users table takes the stamp; the audit table refuses every row.
  if (GetParam().Pg)
    Admin->ExecSQL(
        "CREATE FUNCTION refuse_audit() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'audit refused'; END $$; "
        "CREATE TRIGGER refuse_audit BEFORE INSERT ON zam_audit "
        "FOR EACH ROW EXECUTE FUNCTION refuse_audit()");
  else
    Admin->ExecSQL(
        "CREATE TRIGGER refuse_audit BEFORE INSERT ON zam_audit "
        "BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
  TzamSecurityDatabase& db = Session(Name(false));
  TzamSecurityManager& sm = db.Manager();

  ::testing::internal::CaptureStderr();
  const TzamLoginResult r = sm.Login("alice", "s3cret-Vq8kLm");
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(r.Status, lsSignedIn) << r.Message;
  EXPECT_NE(log.find("audit refused"), std::string::npos) << log;
  EXPECT_EQ(db.Users().State(), dsBrowse);
  EXPECT_EQ(db.Audit().State(), dsBrowse);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zam_audit"), AuditRows);
  // The next sign-in stamps on top of the first.
  sm.Logout();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(sm.Login("alice", "s3cret-Vq8kLm"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(AccessCount(), 2);
  EXPECT_EQ(db.Users().FieldByName("AccessCount")->AsInteger(), 2);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ReadOnlySignIn,
                         ::testing::Values(TReadOnlyKind{"Sqlite", false, false},
                                           TReadOnlyKind{"Pg", true, false},
                                           TReadOnlyKind{"SqliteShared", false, true},
                                           TReadOnlyKind{"PgShared", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace coretest
