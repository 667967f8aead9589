// Sign-in on a database the server may only read (a replica, a read-only mount) and when the
// audit row of the access stamp cannot be written: the password decides, the stamp is
// skipped and logged, and every other write is refused as before. On both drivers, on a
// database of its own connection and on a session of a process-wide store.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "CoreHarness.h"
#include "core/SecurityDatabase.h"
#include "platform/data/PgConnection.h"
#include "platform/data/SqliteConnection.h"

namespace coretest {
namespace {

class ReadOnlySignIn : public TDriverFixture {
 protected:
  void SetUp() override {
    TDriverFixture::SetUp();
    if (IsSkipped()) return;
    // The tables and the user, written while the database could still be written.
    TzamSecurityDatabase seed(nullptr, *Admin);
    seed.AddUser("alice", "s3cret-Vq8kLm", "Alice A.");
    AuditRows = Count("SELECT COUNT(*) FROM zam_audit");
  }

  int64_t AccessCount() {
    return Count(R"(SELECT "AccessCount" FROM zam_users WHERE "UserName" = 'alice')");
  }

  int64_t AuditRows = 0;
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
  // Held still, so a slow hash on a loaded machine cannot outlast the first delay.
  sm.SetThrottleClock([t = std::chrono::steady_clock::now()] { return t; });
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

INSTANTIATE_TEST_SUITE_P(Drivers, ReadOnlySignIn, AllDriverKinds(), DriverKindName);

}  // namespace
}  // namespace coretest
