// Who holds what and why, from the store's indexes, against a brute-force reading of every
// row: on generated tables, for every user and every permission, before and after removals;
// and the same answers over plain datasets without a store.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/SecurityDatabase.h"
#include "package/security/EffectivePermissions.h"

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

// The three relations as plain pairs, read with SQL.
struct TRelations {
  TPairs UserGrants, GroupGrants, Members;
};

TRelations ReadAll(TDbConnection& c) {
  TRelations r;
  auto read = [&c](const char* sql, TPairs& out) {
    for (const auto& row : c.Query(sql)) out.emplace_back(row[0].AsString(), row[1].AsString());
  };
  read("SELECT \"UserName\", \"Permission\" FROM zam_user_permissions", r.UserGrants);
  read("SELECT \"GroupName\", \"Permission\" FROM zam_group_permissions", r.GroupGrants);
  read("SELECT \"UserName\", \"GroupName\" FROM zam_group_members", r.Members);
  return r;
}

// The answer worked out from every row, one pair at a time.
std::vector<TAccessRoute> BruteForce(const TRelations& r, const std::string& name, bool ofUser) {
  std::map<std::string, TAccessRoute> routes;
  auto route = [&](const std::string& n) -> TAccessRoute& {
    routes[n].Name = n;
    return routes[n];
  };
  for (const auto& [u, p] : r.UserGrants)
    if ((ofUser ? u : p) == name) route(ofUser ? p : u).Direct = true;
  for (const auto& [u, g] : r.Members)
    for (const auto& [g2, p] : r.GroupGrants)
      if (g == g2 && (ofUser ? u : p) == name) {
        auto& groups = route(ofUser ? p : u).Groups;
        if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
      }
  std::vector<TAccessRoute> out;
  for (auto& [n, rt] : routes) {
    std::sort(rt.Groups.begin(), rt.Groups.end());
    out.push_back(rt);
  }
  return out;
}

std::string Show(const std::vector<TAccessRoute>& routes) {
  std::string s;
  for (const auto& r : routes) s += r.Name + " (" + DescribeRoute(r) + ") ";
  return s;
}

class EffectivePermissionsOnStore : public ::testing::Test {
 protected:
  EffectivePermissionsOnStore() {
    char name[] = "/tmp/zam-effective-XXXXXX";
    FDir = mkdtemp(name);
    Store = OpenSecurityStore(nullptr, FDir + "/t.db", {});
    Session = Store->NewDatabase();
  }
  ~EffectivePermissionsOnStore() override {
    Session.reset();
    Store.reset();
    std::filesystem::remove_all(FDir);
  }

  // Users u0.., groups g0.., permissions p0.., and random distinct grants and memberships.
  void Generate(int users, int groups, int permissions, int userGrants, int groupGrants,
                int members, unsigned seed) {
    std::mt19937 rng(seed);
    Store->Tables().WithConnection([&](TDbConnection& c) {
      c.Transaction([&] {
        for (int i = 0; i < users; ++i)
          c.ExecSQL("INSERT INTO zam_users (\"UserName\") VALUES (?)", {"u" + std::to_string(i)});
        for (int i = 0; i < groups; ++i)
          c.ExecSQL("INSERT INTO zam_groups (\"GroupName\") VALUES (?)", {"g" + std::to_string(i)});
        for (int i = 0; i < permissions; ++i)
          c.ExecSQL("INSERT INTO zam_permissions (\"PermissionName\") VALUES (?)",
                    {"p" + std::to_string(i)});
        auto pairs = [&](int n, const char* sql, const char* a, int as, const char* b, int bs) {
          for (int k = 0; k < n; ++k)
            c.ExecSQL(sql, {a + std::to_string(rng() % as), b + std::to_string(rng() % bs)});
        };
        pairs(userGrants, "INSERT OR IGNORE INTO zam_user_permissions VALUES (?, ?)", "u", users,
              "p", permissions);
        pairs(groupGrants, "INSERT OR IGNORE INTO zam_group_permissions VALUES (?, ?)", "g", groups,
              "p", permissions);
        pairs(members, "INSERT OR IGNORE INTO zam_group_members VALUES (?, ?)", "u", users, "g",
              groups);
      });
    });
  }

  TRelations Relations() {
    TRelations r;
    Store->Tables().WithConnection([&](TDbConnection& c) { r = ReadAll(c); });
    return r;
  }

  // Every user's and every permission's answer equals the brute-force one.
  void ExpectAllAgree(int users, int permissions) {
    const TRelations r = Relations();
    TzamSecurityManager& sm = Session->Manager();
    for (int i = 0; i < users; ++i) {
      const std::string u = "u" + std::to_string(i);
      const auto want = BruteForce(r, u, true);
      const auto got = PermissionsOfUser(sm, u);
      EXPECT_EQ(got, want) << u << ": " << Show(got) << "| want " << Show(want);
    }
    for (int i = 0; i < permissions; ++i) {
      const std::string p = "p" + std::to_string(i);
      const auto want = BruteForce(r, p, false);
      const auto got = HoldersOfPermission(sm, p);
      EXPECT_EQ(got, want) << p << ": " << Show(got) << "| want " << Show(want);
    }
  }

  std::string FDir;
  std::unique_ptr<TzamSecurityStore> Store;
  std::unique_ptr<TzamSecurityDatabase> Session;
};

TEST_F(EffectivePermissionsOnStore, EveryAnswerMatchesABruteForceReadingOfTheRows) {
  Generate(60, 8, 30, 150, 40, 90, 7);
  ExpectAllAgree(60, 30);
}

TEST_F(EffectivePermissionsOnStore, RemovalsThroughTheSessionAreSeenAtOnce) {
  Generate(40, 6, 20, 100, 30, 70, 11);
  ExpectAllAgree(40, 20);
  TzamSecurityManager& sm = Session->Manager();
  // A user, a group and single rows go through the session's own datasets.
  ASSERT_TRUE(sm.RemoveUser("u3"));
  ASSERT_TRUE(sm.RemoveGroup("g2"));
  const TRelations r = Relations();
  ASSERT_FALSE(r.Members.empty());
  const auto [mu, mg] = r.Members.front();
  sm.GroupBindary()->GroupMembershipBindary()->RemoveMember(mu, mg);
  ASSERT_FALSE(r.UserGrants.empty());
  const auto [gu, gp] = r.UserGrants.back();
  sm.UserBindary()->UserPermissions()->RemoveAccess(gu, gp);
  ExpectAllAgree(40, 20);
}

// A caller keeping the routes through groups (the panels) gets the answers a fresh look-up
// gives after every kind of change: grants to users and to groups, memberships, by this
// session and by another connection, and after asking about another name.
TEST_F(EffectivePermissionsOnStore, KeptRoutesThroughGroupsFollowEveryKindOfChange) {
  Generate(30, 5, 12, 80, 20, 45, 3);
  TzamSecurityManager& sm = Session->Manager();
  TRoutesCache ofUser, ofPermission;
  auto expectAgree = [&](const std::string& step) {
    const TRelations r = Relations();
    for (const char* u : {"u1", "u2"})
      EXPECT_EQ(PermissionsOfUser(sm, u, &ofUser), BruteForce(r, u, true)) << step << " " << u;
    for (const char* p : {"p1", "p2"})
      EXPECT_EQ(HoldersOfPermission(sm, p, &ofPermission), BruteForce(r, p, false))
          << step << " " << p;
    // Asked again with nothing changed: the kept routes.
    EXPECT_EQ(HoldersOfPermission(sm, "p2", &ofPermission), BruteForce(r, "p2", false)) << step;
  };
  expectAgree("at first");
  struct TStep {
    const char* Name;
    std::function<void()> Change;
  } steps[] = {
      {"user grant", [&] { sm.UserBindary()->UserPermissions()->AddAccess("u2", "p2"); }},
      {"user revoke", [&] { sm.UserBindary()->UserPermissions()->RemoveAccess("u2", "p2"); }},
      {"group grant", [&] { sm.GroupBindary()->GroupPermissions()->AddAccess("g1", "p2"); }},
      {"group revoke", [&] { sm.GroupBindary()->GroupPermissions()->RemoveAccess("g1", "p2"); }},
      {"membership", [&] { sm.GroupBindary()->GroupMembershipBindary()->AddMember("u2", "g3"); }},
      {"membership gone",
       [&] { sm.GroupBindary()->GroupMembershipBindary()->RemoveMember("u2", "g3"); }},
      {"user grants elsewhere",
       [&] {
         Store->Tables().WithConnection([](TDbConnection& c) {
           c.ExecSQL("INSERT OR IGNORE INTO zam_user_permissions VALUES ('u1', 'p2')");
           c.ExecSQL("DELETE FROM zam_user_permissions WHERE \"UserName\" = 'u2'");
         });
       }},
      {"group grant elsewhere",
       [&] {
         Store->Tables().WithConnection([](TDbConnection& c) {
           c.ExecSQL("INSERT OR IGNORE INTO zam_group_permissions VALUES ('g0', 'p1')");
           c.ExecSQL("INSERT OR IGNORE INTO zam_group_members VALUES ('u1', 'g0')");
         });
       }},
  };
  for (const TStep& step : steps) {
    step.Change();
    expectAgree(step.Name);
  }
}

TEST_F(EffectivePermissionsOnStore, ARouteSaysDirectThroughOneGroupSeveralOrBoth) {
  Generate(0, 0, 0, 0, 0, 0, 1);
  Store->Tables().WithConnection([](TDbConnection& c) {
    c.ExecSQL(
        "INSERT INTO zam_users (\"UserName\") VALUES ('clerk'), ('ann'), ('bob'), ('eve');"
        "INSERT INTO zam_groups (\"GroupName\") VALUES ('Sales'), ('Admins'), ('Ops');"
        "INSERT INTO zam_user_permissions VALUES ('clerk', 'Approve'), ('ann', 'Approve');"
        "INSERT INTO zam_group_permissions VALUES ('Sales', 'Approve'), ('Admins', 'Approve'),"
        " ('Ops', 'Approve'), ('Sales', 'Ship');"
        "INSERT INTO zam_group_members VALUES ('clerk', 'Sales'), ('bob', 'Sales'),"
        " ('bob', 'Admins'), ('eve', 'Admins'), ('eve', 'Ops'), ('eve', 'Sales');");
  });
  struct TCase {
    const char* Permission;
    const char* User;
    const char* Route;
  } cases[] = {
      {"Approve", "ann", "direct"},
      {"Approve", "bob", "through Admins and Sales"},
      {"Approve", "clerk", "direct and through Sales"},
      {"Approve", "eve", "through Admins, Ops and Sales"},
      {"Ship", "bob", "through Sales"},
  };
  TzamSecurityManager& sm = Session->Manager();
  for (const TCase& c : cases) {
    std::string got;
    for (const TAccessRoute& r : HoldersOfPermission(sm, c.Permission))
      if (r.Name == c.User) got = DescribeRoute(r);
    EXPECT_EQ(got, c.Route) << c.Permission << " " << c.User;
    for (const TAccessRoute& r : PermissionsOfUser(sm, c.User)) {
      if (r.Name == c.Permission) {
        EXPECT_EQ(DescribeRoute(r), c.Route) << c.User;
      }
    }
  }
  EXPECT_EQ(RowsOfUser(sm, "eve").Memberships, 3);
  EXPECT_EQ(RowsOfUser(sm, "clerk").Grants, 1);
  EXPECT_EQ(RowsOfGroup(sm, "Sales").Grants, 2);
  EXPECT_EQ(RowsOfGroup(sm, "Sales").Memberships, 3);
  EXPECT_TRUE(HoldsDirectly(sm, "clerk", "Approve"));
  EXPECT_FALSE(HoldsDirectly(sm, "bob", "Approve"));
  EXPECT_TRUE(IsMember(sm, "bob", "Admins"));
  EXPECT_TRUE(GroupHolds(sm, "Ops", "Approve"));
}

// Without a store, each table is read once per answer; the answers are the same.
TEST(EffectivePermissionsOnDatasets, AnswersMatchTheBruteForceOneAndTheCursorStays) {
  auto root = std::make_unique<TComponent>(nullptr);
  auto* conn = new TSqliteConnection(root.get());
  conn->SetDatabaseName(":memory:");
  auto* db = new TzamSecurityDatabase(root.get(), *conn);
  std::mt19937 rng(5);
  for (int i = 0; i < 12; ++i) db->AddUser("u" + std::to_string(i), "");
  for (int i = 0; i < 4; ++i) db->AddGroup("g" + std::to_string(i));
  for (int i = 0; i < 6; ++i) db->AddPermission("p" + std::to_string(i));
  TzamSecurityManager& sm = db->Manager();
  for (int k = 0; k < 30; ++k)
    sm.UserBindary()->UserPermissions()->AddAccess("u" + std::to_string(rng() % 12),
                                                   "p" + std::to_string(rng() % 6));
  for (int k = 0; k < 10; ++k)
    sm.GroupBindary()->GroupPermissions()->AddAccess("g" + std::to_string(rng() % 4),
                                                     "p" + std::to_string(rng() % 6));
  for (int k = 0; k < 20; ++k)
    sm.GroupBindary()->GroupMembershipBindary()->AddMember("u" + std::to_string(rng() % 12),
                                                           "g" + std::to_string(rng() % 4));
  const TRelations r = ReadAll(*conn);
  db->UserPermissions().SetRecNo(3);
  for (int i = 0; i < 12; ++i) {
    const std::string u = "u" + std::to_string(i);
    EXPECT_EQ(PermissionsOfUser(sm, u), BruteForce(r, u, true)) << u;
  }
  for (int i = 0; i < 6; ++i) {
    const std::string p = "p" + std::to_string(i);
    EXPECT_EQ(HoldersOfPermission(sm, p), BruteForce(r, p, false)) << p;
  }
  EXPECT_EQ(db->UserPermissions().RecNo(), 3);
}

}  // namespace
