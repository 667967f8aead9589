// What a page hears when the database refuses a row of the security tables: the core's own
// words for a name that is taken or missing, a plain sentence for a database that takes no
// writes, never a table name or the database's text, which goes to the server's log. On both
// drivers, on a database of its own connection and on a session of a process-wide store.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "CoreHarness.h"
#include "core/SecurityDatabase.h"
#include "core/SecurityWording.h"
#include "platform/data/RefusedWrite.h"

namespace coretest {
namespace {

class RefusalWording : public TDriverFixture {
 protected:
  void SetUp() override {
    TDriverFixture::SetUp();
    if (IsSkipped()) return;
    TzamSecurityDatabase seed(nullptr, *Admin);
    seed.AddUser("alice", "", "Alice A.");
    seed.AddGroup("staff");
    seed.AddPermission("read");
    seed.AddPermission("write");
    seed.Manager().UserBindary()->UserPermissions()->AddAccess("alice", "read");
    seed.Manager().GroupBindary()->GroupPermissions()->AddAccess("staff", "read");
    seed.Manager().GroupBindary()->GroupMembershipBindary()->AddMember("alice", "staff");
  }
  TzamSecurityDatabase& Session(bool readOnly = false) {
    return TDriverFixture::Session(Name(readOnly));
  }

  // The message f raised, with what went to the log meanwhile.
  struct TRefusal {
    std::string Message, Log;
  };
  static TRefusal RefusalOf(const std::function<void()>& f) {
    TRefusal r;
    ::testing::internal::CaptureStderr();
    try {
      f();
      r.Message = "<accepted>";
    } catch (const EDatabaseError& e) {
      r.Message = e.Message();
    }
    r.Log = ::testing::internal::GetCapturedStderr();
    return r;
  }
};

// Posts one record of `table` with `values` (field, value; nullptr leaves it unset).
void PostRecord(TDataSet& table,
                std::initializer_list<std::pair<const char*, const char*>> values) {
  table.Append();
  try {
    for (const auto& [field, value] : values)
      if (value) table.FieldByName(field)->SetAsString(value);
    table.Post();
  } catch (...) {
    if (table.State() == dsInsert) table.Cancel();
    throw;
  }
}

TEST_P(RefusalWording, EachTableSaysWhatIsTakenOrMissingInItsOwnWords) {
  TzamSecurityDatabase& db = Session();
  using Values = std::initializer_list<std::pair<const char*, const char*>>;
  struct Case {
    const char* what;
    std::function<void()> post;
    const char* message;
  };
  const Case cases[] = {
      {"user taken", [&] { db.AddUser("alice", ""); }, "A user named alice already exists."},
      {"group taken", [&] { db.AddGroup("staff"); }, "A group named staff already exists."},
      {"permission taken", [&] { db.AddPermission("read"); },
       "A permission named read already exists."},
      {"policy taken",
       [&] {
         PostRecord(db.Permissions(), Values{{"PermissionName", "ship"}, {"FormName", "Orders"}});
         PostRecord(db.Permissions(), Values{{"PermissionName", "ship"}, {"FormName", "Orders"}});
       },
       "A policy named ship already exists for the form Orders."},
      {"grant taken",
       [&] {
         PostRecord(db.UserPermissions(), Values{{"UserName", "alice"}, {"Permission", "read"}});
       },
       "The user alice already has the permission \"read\"."},
      {"group grant taken",
       [&] {
         PostRecord(db.GroupPermissions(), Values{{"GroupName", "staff"}, {"Permission", "read"}});
       },
       "The group staff already has the permission \"read\"."},
      {"membership taken",
       [&] {
         PostRecord(db.GroupMembers(), Values{{"UserName", "alice"}, {"GroupName", "staff"}});
       },
       "The user alice is already a member of the group staff."},
      {"grant without user",
       [&] {
         PostRecord(db.UserPermissions(), Values{{"UserName", nullptr}, {"Permission", "read"}});
       },
       "Enter a user name."},
      {"grant without permission",
       [&] {
         PostRecord(db.UserPermissions(), Values{{"UserName", "alice"}, {"Permission", nullptr}});
       },
       "Enter a permission name."},
      {"membership without group",
       [&] {
         PostRecord(db.GroupMembers(), Values{{"UserName", "alice"}, {"GroupName", nullptr}});
       },
       "Enter a group name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRefusal r = RefusalOf(c.post);
    EXPECT_EQ(r.Message, c.message);
    EXPECT_EQ(r.Message.find("zam_"), std::string::npos);
    // The database's own description is for the operator.
    EXPECT_NE(r.Log.find("constraint failed: zam_"), std::string::npos) << r.Log;
  }
  EXPECT_EQ(db.Users().State(), dsBrowse);
  EXPECT_EQ(Admin->Query("SELECT COUNT(*) FROM zam_users").at(0).at(0).AsInteger(), 1);
}

TEST_P(RefusalWording, ADatabaseThatTakesNoWritesSaysSoPlainlyAndLogsWhy) {
  TzamSecurityDatabase& db = Session(/*readOnly=*/true);
  const std::function<void()> writes[] = {
      [&] { db.AddUser("bob", ""); },
      [&] { db.AddGroup("admins"); },
      [&] { db.Manager().UserBindary()->UserPermissions()->AddAccess("alice", "write"); },
  };
  for (const auto& write : writes) {
    const TRefusal r = RefusalOf(write);
    EXPECT_EQ(r.Message, kDatabaseNotWritable);
    EXPECT_NE(r.Log.find("read"), std::string::npos) << r.Log;  // readonly / read-only
  }
  EXPECT_EQ(db.Users().State(), dsBrowse);
  EXPECT_EQ(Admin->Query("SELECT COUNT(*) FROM zam_users").at(0).at(0).AsInteger(), 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, RefusalWording, AllDriverKinds(), DriverKindName);

// A users table the manager does not guard (no name check before the post): the database's
// own not-null rule is worded by the core too.
TEST(RefusalWordingUnguarded, AUserLeftWithoutANameIsAskedForOne) {
  TComponent root(nullptr);
  TSqliteConnection conn(&root);
  conn.SetDatabaseName(":memory:");
  { TzamSecurityDatabase schema(nullptr, conn); }
  TzamSecurityManager manager(&root);
  TDataSet* users = conn.CreateTable(&root, "zam_users");
  ZamApplySecurityWording(*users, TzamSecurityTable::Users, manager);
  users->Open();
  users->Append();
  users->FieldByName("FullName")->SetAsString("Nobody");
  try {
    users->Post();
    ADD_FAILURE() << "posted";
  } catch (const EDatabaseConstraint& e) {
    EXPECT_EQ(e.Message(), "Enter a user name.");
    EXPECT_EQ(e.Detail, "NOT NULL constraint failed: zam_users.UserName");
  }
  users->Cancel();
  EXPECT_EQ(users->FieldByName("UserName")->DisplayLabel(), "User Name");
}

}  // namespace
}  // namespace coretest
