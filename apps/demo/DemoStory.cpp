#include "apps/demo/DemoStory.h"

#include "apps/demo/BusinessForm.h"
#include "core/PasswordRules.h"
#include "core/Schema.h"
#include "core/SecurityDatabase.h"

bool DemoDatabaseIsEmpty(TDbConnection& connection) {
  UpgradeSecuritySchema(connection);
  const auto rows = connection.Query(std::string("SELECT COUNT(*) FROM ") + TzamTableNames::Users);
  return rows.at(0).at(0).AsInteger() == 0;
}

void SeedDemoDatabase(TDbConnection& connection, const TDemoPasswords& passwords) {
  TzamSecurityDatabase db(nullptr, connection);
  TzamSecurityManager& sm = db.Manager();
  auto* userGrants = sm.UserBindary()->UserPermissions();
  auto* groupGrants = sm.GroupBindary()->GroupPermissions();
  auto* members = sm.GroupBindary()->GroupMembershipBindary();
  connection.Transaction([&] {
    for (const char* p : {kDemoAdministerSecurityPermission, kDemoDesignPoliciesPermission,
                          kDemoApproveOrdersPermission, kDemoViewReportsPermission})
      db.AddPermission(p);

    db.AddGroup("Administrators", "Administer users and groups, design form policies");
    groupGrants->AddAccess("Administrators", kDemoAdministerSecurityPermission);
    groupGrants->AddAccess("Administrators", kDemoDesignPoliciesPermission);
    db.AddGroup("Sales", "Enter and approve orders");
    groupGrants->AddAccess("Sales", kDemoApproveOrdersPermission);
    db.AddGroup("Reporting", "Read the reports");
    groupGrants->AddAccess("Reporting", kDemoViewReportsPermission);

    db.AddUser(kDemoAdminUser, passwords.Admin, "Administrator");
    userGrants->AddAccess(kDemoAdminUser, kDemoAdministerSecurityPermission);
    members->AddMember(kDemoAdminUser, "Administrators");
    db.AddUser("clerk", passwords.Sample, "Casey Clerk");
    members->AddMember("clerk", "Sales");
    db.AddUser("auditor", passwords.Sample, "Avery Auditor");
    members->AddMember("auditor", "Reporting");
  });
}

std::string GenerateDemoPassword() {
  return ZamGeneratePassword(TzamPasswordRules{}, {kDemoAdminUser, "clerk", "auditor"});
}

std::string DemoPasswordProblem(const std::string& password) {
  for (const char* user : {kDemoAdminUser, "clerk", "auditor"})
    if (std::string problem = ZamPasswordProblem(TzamPasswordRules{}, password, user);
        !problem.empty())
      return problem;
  return {};
}
