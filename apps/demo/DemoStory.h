// The demo's small story: who the sample users are, what they may do, and how the database
// is prepared on the first start.
#pragma once

#include <string>

class TDbConnection;

// Holders see "Security Settings" on the main form and may use it.
inline constexpr const char* kDemoAdministerSecurityPermission = "Administer security";
// Holders see "Form Policies" (the permission is the business form's; apps/demo/BusinessForm.h).
// Business permissions a form policy may be tied to, and granted to the sample groups.
inline constexpr const char* kDemoApproveOrdersPermission = "Approve orders";
inline constexpr const char* kDemoViewReportsPermission = "View reports";

inline constexpr const char* kDemoAdminUser = "admin";

struct TDemoPasswords {
  std::string Admin;
  std::string Sample;  // of every sample user other than the administrator
};

// True when the database holds no user yet (the schema is created if missing).
bool DemoDatabaseIsEmpty(TDbConnection& connection);

// Creates the schema and the sample story in one transaction: the permissions above, the
// groups Administrators, Sales and Reporting with their grants, the administrator (member
// of Administrators and granted security administration directly, so no group change locks
// them out) and the sample users clerk (Sales) and auditor (Reporting).
void SeedDemoDatabase(TDbConnection& connection, const TDemoPasswords& passwords);

// A password of 16 characters from an alphabet without look-alikes (about 90 bits, libsodium's
// generator) that the password rules accept for every demo user.
std::string GenerateDemoPassword();

// "" when password meets the core's default password rules (core/PasswordRules.h) for each of
// the demo's users, else what to change, so that a chosen password is refused before seeding.
std::string DemoPasswordProblem(const std::string& password);
