// The security form on the big data set for the benchmarks: 10,001 users, 1,000 groups, 524
// permissions, 100,000 user grants, 20,000 group grants, 30,000 memberships and 100,000 audit
// entries in a shared SQLite store in a temporary folder, as the demo runs it, every aid of
// the launcher on, the form open on its first page. The trail mixes every kind the History
// page names (user grants, memberships, group grants, user and permission changes) and
// twenty people making them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/SecurityDatabase.h"
#include "package/security/HistoryPage.h"
#include "package/security/TreeViewSink.h"
#include "package/security/uIWSecDlg.h"
#include "package/security/uIWSecDlgForm.h"
#include "platform/web/TestSession.h"

namespace bench {

constexpr int kUsers = 10001, kGroups = 1000, kPermissions = 524, kUserGrants = 100000,
              kGroupGrants = 20000, kMemberships = 30000, kAudit = 100000;

struct TBig {
  TBig() {
    char name[] = "/tmp/zam-bench-security-XXXXXX";
    Dir = mkdtemp(name);
    Store = OpenSecurityStore(nullptr, Dir + "/big.db", {});
    Store->Tables().WithConnection([](TDbConnection& c) {
      c.Transaction([&] {
        auto rows = [&](const std::string& insert, int count, const std::string& select) {
          c.ExecSQL(
              "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k + 1 < " +
              std::to_string(count) + ") " + insert + " " + select + " FROM n");
        };
        const std::string u = std::to_string(kUsers), g = std::to_string(kGroups),
                          p = std::to_string(kPermissions);
        rows("INSERT INTO zam_users (\"UserName\")", kUsers, "SELECT printf('user%05d', k)");
        rows("INSERT INTO zam_groups (\"GroupName\")", kGroups, "SELECT printf('group%05d', k)");
        rows("INSERT INTO zam_permissions (\"PermissionName\")", kPermissions,
             "SELECT printf('perm%05d', k)");
        rows("INSERT OR IGNORE INTO zam_user_permissions", kUserGrants,
             "SELECT printf('user%05d', k % " + u + "), printf('perm%05d', (k / " + u +
                 " * 7919 + k % " + u + " * 31) % " + p + ")");
        rows("INSERT OR IGNORE INTO zam_group_permissions", kGroupGrants,
             "SELECT printf('group%05d', k % " + g + "), printf('perm%05d', (k / " + g +
                 " * 7919 + k % " + g + " * 31) % " + p + ")");
        rows("INSERT OR IGNORE INTO zam_group_members", kMemberships,
             "SELECT printf('user%05d', k % " + u + "), printf('group%05d', (k / " + u +
                 " * 7919 + k % " + u + " * 31) % " + g + ")");
        // Entry k: six in ten user grants, then a membership, a group grant, a change of a
        // user and one of a permission; made by one of twenty administrators.
        rows(
            "INSERT INTO zam_audit (\"At\", \"UserName\", \"TableName\", \"RecordKey\", "
            "\"Operation\", \"OldValues\", \"NewValues\")",
            kAudit,
            "SELECT '2026-12-24 10:00:00', printf('admin%02d', k % 20), "
            "CASE k % 10 WHEN 6 THEN 'zam_group_members' WHEN 7 THEN 'zam_group_permissions' "
            "WHEN 8 THEN 'zam_users' WHEN 9 THEN 'zam_permissions' "
            "ELSE 'zam_user_permissions' END, "
            "CASE k % 10 "
            "WHEN 6 THEN printf('[\"user%05d\",\"group%05d\"]', k % " +
                u + ", k % " + g + ") " +
                "WHEN 7 THEN printf('[\"group%05d\",\"perm%05d\"]', k % " + g + ", k % " + p +
                ") " + "WHEN 8 THEN printf('[\"user%05d\"]', k % " + u + ") " +
                "WHEN 9 THEN printf('[\"perm%05d\",\"\"]', k % " + p + ") " +
                "ELSE printf('[\"user%05d\",\"perm%05d\"]', k % " + u + ", k % " + p +
                ") END, "
                "CASE k % 10 WHEN 8 THEN 'update' ELSE 'insert' END, "
                "CASE k % 10 WHEN 8 THEN '{\"Enabled\":true}' ELSE '' END, "
                "CASE k % 10 WHEN 8 THEN '{\"Enabled\":false}' ELSE '{}' END");
      });
    });
    Db = Store->NewDatabase();
    Db->Manager().SetCurrentUser("user00000");
    Dlg = std::make_unique<TzamIWSecurityDlg>(nullptr);
    Dlg->SetSecurityManager(&Db->Manager());
    Dlg->SetShowEffectivePermissions(true);
    Dlg->SetShowCommandFeedback(true);
    Dlg->SetNamedConfirmations(true);
    Dlg->SetShowHistory(true);
    Dlg->SetShowFindBoxes(true);
    Dlg->SetShowAccountStatus(true);
    Dlg->Execute();
    Form = dynamic_cast<TIWSecDlgForm*>(Session.ActiveForm());
    Session.Load();
  }
  ~TBig() {
    Dlg.reset();
    Db.reset();
    Store.reset();
    std::filesystem::remove_all(Dir);
  }
  THistoryPage& History() { return Form->History(); }
  const TIWAnswer& Click(TIWButton* b) { return Session.Click(b->HTMLName()); }
  // A top-level item by name; looking makes no other.
  TIWTreeViewItem* Top(TIWTreeView* tree, const std::string& name) {
    return FindSecTopItem(*tree, name);
  }

  std::string Dir;
  std::unique_ptr<TzamSecurityStore> Store;
  std::unique_ptr<TzamSecurityDatabase> Db;
  std::unique_ptr<TzamIWSecurityDlg> Dlg;
  TIWTestSession Session{[] { return CreateIWForm<TIWAppForm>(); }};
  TIWSecDlgForm* Form = nullptr;
};

// One per program, made on first use.
inline TBig& Big() {
  static TBig big;
  return big;
}

}  // namespace bench
