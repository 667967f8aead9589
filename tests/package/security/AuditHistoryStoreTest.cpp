// The History page's reading of the audit trail through a shared store, on SQLite (a
// temporary file) and on PostgreSQL (a schema of its own in the test cluster): a few
// thousand rows written straight into the trail, read back a window at a time under each
// filter (by offset, and by the order column from the window next to it), every window and
// every total as the rows say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PgCluster.h"
#include "core/Schema.h"
#include "core/SecurityDatabase.h"
#include "package/security/AuditHistory.h"
#include "platform/data/PgConnection.h"
#include "tests/support/UniqueName.h"

namespace {

struct TRow {
  std::string Who, Table, Key, Text;
  std::string A, B;  // the key's values
};

// Entry k (oldest first): grants of p(k mod 11) to u(k mod 7), every tenth a membership of
// u(k mod 7) in Sales or Ops, every 25th a change of permission p(k mod 11); made by ann or
// bob.
std::vector<TRow> Trail(int count) {
  std::vector<TRow> rows;
  for (int k = 0; k < count; ++k) {
    TRow r;
    r.Who = k % 3 == 0 ? "ann" : "bob";
    r.A = "u" + std::to_string(k % 7);
    r.B = "p" + std::to_string(k % 11);
    if (k % 25 == 0) {
      r.A = r.B;
      r.B = "";
      r.Table = TzamTableNames::Permissions;
      r.Text = "added permission " + r.A;
    } else if (k % 10 == 0) {
      r.B = k % 20 == 0 ? "Sales" : "Ops";
      r.Table = TzamTableNames::GroupMembers;
      r.Text = "added " + r.A + " to group " + r.B;
    } else {
      r.Table = TzamTableNames::UserPermissions;
      r.Text = "granted " + r.B + " to " + r.A;
    }
    r.Key = "[\"" + r.A + "\",\"" + r.B + "\"]";
    rows.push_back(r);
  }
  return rows;
}

class AuditHistoryStoreTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      std::string why;
      const testsupport::TPgClusterInfo* cluster = testsupport::SharedPgCluster(&why);
      if (!cluster) GTEST_SKIP() << why;
      FSchema = testsupport::UniqueName("history_");
      FAdmin = new TPgConnection(&FRoot);
      FAdmin->SetConnectionString(cluster->Uri);
      FAdmin->SetPasswordFile(cluster->PasswordFile);
      FAdmin->ExecSQL("CREATE SCHEMA " + FSchema);
      const std::string uri = cluster->Uri +
                              (cluster->Uri.find('?') == std::string::npos ? "?" : "&") +
                              "options=-csearch_path%3D" + FSchema;
      Store = OpenSecurityStore(nullptr, uri, {cluster->PasswordFile, ""});
    } else {
      char name[] = "/tmp/zam-history-XXXXXX";
      FDir = mkdtemp(name);
      Store = OpenSecurityStore(nullptr, FDir + "/t.db", {});
    }
    Db = Store->NewDatabase();
  }
  void TearDown() override {
    Db.reset();
    Store.reset();
    if (FAdmin) {
      try {
        FAdmin->ExecSQL("SET lock_timeout = '2s'; DROP SCHEMA " + FSchema + " CASCADE");
      } catch (const Exception&) {
        // Goes with the cluster.
      }
    }
    if (!FDir.empty()) std::filesystem::remove_all(FDir);
  }

  void Write(const std::vector<TRow>& rows) {
    Store->Tables().WithConnection([&](TDbConnection& c) {
      c.Transaction([&] {
        for (const TRow& r : rows)
          c.ExecSQL(
              "INSERT INTO zam_audit (\"At\", \"UserName\", \"TableName\", \"RecordKey\", "
              "\"Operation\", \"NewValues\") VALUES ('2026-12-24 10:00:00', ?, ?, ?, 'insert', "
              "'{}')",
              {r.Who, r.Table, r.Key});
      });
    });
  }

  std::unique_ptr<TzamSecurityStore> Store;
  std::unique_ptr<TzamSecurityDatabase> Db;

 private:
  TComponent FRoot{nullptr};
  TPgConnection* FAdmin = nullptr;
  std::string FSchema, FDir;
};

TEST_P(AuditHistoryStoreTest, WindowsAndTotalsUnderEveryFilter) {
  const std::vector<TRow> rows = Trail(3000);
  Write(rows);
  TzamSecurityManager& m = Db->Manager();
  struct TCase {
    THistorySubject Subject;
    std::string Name;
    std::function<bool(const TRow&)> Match;
  } const cases[] = {
      {THistorySubject::All, "", [](const TRow&) { return true; }},
      {THistorySubject::Who, "bob", [](const TRow& r) { return r.Who == "bob"; }},
      {THistorySubject::User, "u5",
       [](const TRow& r) { return r.A == "u5" && r.Table != TzamTableNames::Permissions; }},
      {THistorySubject::Group, "Ops", [](const TRow& r) { return r.B == "Ops"; }},
      {THistorySubject::Permission, "p7",
       [](const TRow& r) {
         return r.Table == TzamTableNames::Permissions ? r.A == "p7" : r.B == "p7";
       }},
      // A value, never SQL; a name is matched whole, not as part of the key's text.
      {THistorySubject::User, "u5' OR '1'='1", [](const TRow&) { return false; }},
      {THistorySubject::User, "u5\",\"p7", [](const TRow&) { return false; }},
      {THistorySubject::Permission, "p", [](const TRow&) { return false; }},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> expected;  // newest first
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
      if (c.Match(*it)) expected.push_back(it->Who + " " + it->Text);
    const int64_t total = static_cast<int64_t>(expected.size());
    // Windows of 128 from the newest to past the last, then one at an odd place.
    // Each window found by its offset and, from the window before or after it, by the
    // order column: the same entries either way.
    std::vector<std::string> seen, below, above;
    auto texts = [](const THistoryPageOfEntries& p, std::vector<std::string>& into) {
      for (const THistoryEntry& e : p.Entries) into.push_back(e.Who + " " + e.Text);
    };
    std::vector<THistoryPageOfEntries> windows;
    for (int64_t offset = 0;; offset += 128) {
      const THistoryPageOfEntries page = ReadHistory(m, c.Subject, c.Name, {offset, 128, true});
      EXPECT_EQ(page.Total, total) << c.Name;
      EXPECT_EQ(page.Offset, offset);
      texts(page, seen);
      if (offset >= total) {
        EXPECT_TRUE(page.Entries.empty());
        break;
      }
      EXPECT_EQ(static_cast<int64_t>(page.Entries.size()), std::min<int64_t>(128, total - offset));
      if (!windows.empty())
        texts(ReadHistory(
                  m, c.Subject, c.Name,
                  {offset, 128, false, THistoryFrom::Below, windows.back().Entries.back().Order}),
              below);
      windows.push_back(page);
    }
    EXPECT_EQ(seen, expected) << c.Name;
    if (!windows.empty()) {
      std::vector<std::string> tail(expected.begin() + windows.front().Entries.size(),
                                    expected.end());
      EXPECT_EQ(below, tail) << c.Name;
      for (size_t w = 1; w < windows.size(); ++w)
        texts(ReadHistory(m, c.Subject, c.Name,
                          {windows[w - 1].Offset, 128, false, THistoryFrom::Above,
                           windows[w].Entries.front().Order}),
              above);
      std::vector<std::string> head(expected.begin(),
                                    expected.end() - windows.back().Entries.size());
      EXPECT_EQ(above, head) << c.Name;
      std::vector<std::string> oldest;
      texts(ReadHistory(m, c.Subject, c.Name,
                        {windows.back().Offset, static_cast<int>(windows.back().Entries.size()),
                         false, THistoryFrom::Oldest, 0}),
            oldest);
      std::vector<std::string> last;
      texts(windows.back(), last);
      EXPECT_EQ(oldest, last) << c.Name;
    }
    const THistoryPageOfEntries odd = ReadHistory(m, c.Subject, c.Name, {total - 3, 10, false});
    EXPECT_EQ(odd.Total, -1);  // not counted
    ASSERT_EQ(odd.Entries.size(), std::min<size_t>(3, expected.size())) << c.Name;
    if (total >= 3) {
      EXPECT_EQ(odd.Entries.back().Who + " " + odd.Entries.back().Text, expected.back());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, AuditHistoryStoreTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pg" : "Sqlite"; });

}  // namespace
