// The fast tree builders against the per-record scans they replace: on generated tables full
// of duplicates, case variants, markup, NULLs and orphans, both must give the same trees item
// for item and leave every dataset in the same place.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/SecurityDatabase.h"
#include "package/security/SecurityTrees.h"
#include "package/security/detail/ScanRefresh.h"
#include "tests/package/security/GeneratedTables.h"

namespace {

struct TCursor {
  int RecNo;
  bool Eof, Bof;
  TDataSetState State;
  bool operator==(const TCursor&) const = default;
};

std::vector<TCursor> Cursors(const TGeneratedTables& db) {
  std::vector<TCursor> out;
  for (TDataSet* d : db.All()) out.push_back({d->RecNo(), d->Eof(), d->Bof(), d->State()});
  return out;
}

// Puts every dataset on a fixed, unusual position, so that a builder that forgets to move one
// (or moves one it should not) shows.
void Scatter(const TGeneratedTables& db, int seed) {
  int k = seed;
  for (TDataSet* d : db.All()) {
    if (d->RecordCount() == 0) continue;
    switch (k++ % 3) {
      case 0:  // past the end
        d->Last();
        d->Next();
        break;
      case 1:  // before the start
        d->First();
        d->Prior();
        break;
      default:
        d->SetRecNo(1 + (k * 7) % d->RecordCount());
    }
  }
}

struct TTrees {
  TSecTreeModel Users{"tvUsers"}, Permissions{"tvPermissions"}, Groups{"tvGroups"},
      PermGroups{"tvPermGroups"}, GroupMembers{"tvGroupMembers"}, UserMembers{"tvUserMembers"};
};

struct TBuilders {
  std::function<void(const TSecTreeSource&, TSecTreeSink&, TSecTreeSink&)> Users, Groups,
      Permissions;
  std::function<void(const TSecTreeSource&, TSecTreeSink&, const TSecTreeSink&)> Membership;
};

const TBuilders kScan{detail::ScanUserTrees, detail::ScanGroupTrees, detail::ScanPermissionTrees,
                      detail::ScanMembershipTree};
const TBuilders kFast{RefreshUserTrees, RefreshGroupTrees, RefreshPermissionTrees,
                      RefreshMembershipTree};

// What a run leaves: the trees, the dataset positions after each step, and the error text of
// the step that raised (if one did).
struct TOutcome {
  std::vector<std::vector<TSecTreeItem>> Trees;
  std::vector<std::vector<TCursor>> Steps;
  std::optional<std::string> Error;
};

// The first render's order of refreshes, then the rebuild an editor's OK makes.
TOutcome RunBuilders(const TGeneratedTables& db, const TSecTreeSource& src, const TBuilders& b,
                     int seed) {
  Scatter(db, seed);
  TTrees t;
  TOutcome out;
  const std::vector<std::function<void()>> steps = {
      [&] { b.Users(src, t.Users, t.UserMembers); },
      [&] { b.Groups(src, t.Groups, t.GroupMembers); },
      [&] { b.Permissions(src, t.Permissions, t.PermGroups); },
      [&] { b.Membership(src, t.GroupMembers, t.UserMembers); },
      [&] { b.Users(src, t.Users, t.UserMembers); },
      [&] { b.Groups(src, t.Groups, t.GroupMembers); },
      [&] { b.Membership(src, t.GroupMembers, t.UserMembers); },
  };
  try {
    for (auto& step : steps) {
      step();
      out.Steps.push_back(Cursors(db));
    }
  } catch (const Exception& e) {
    out.Error = e.Message();
  }
  for (const TSecTreeModel* m :
       {&t.Users, &t.Permissions, &t.Groups, &t.PermGroups, &t.GroupMembers, &t.UserMembers})
    out.Trees.push_back(m->Items());
  return out;
}

void ExpectSame(const TOutcome& scan, const TOutcome& fast) {
  EXPECT_EQ(scan.Error, fast.Error);
  ASSERT_EQ(scan.Steps.size(), fast.Steps.size());
  for (size_t i = 0; i < scan.Steps.size(); ++i)
    EXPECT_EQ(scan.Steps[i], fast.Steps[i]) << "dataset positions after step " << i;
  ASSERT_EQ(scan.Trees.size(), fast.Trees.size());
  for (size_t t = 0; t < scan.Trees.size(); ++t) {
    ASSERT_EQ(scan.Trees[t].size(), fast.Trees[t].size()) << "tree " << t;
    for (size_t i = 0; i < scan.Trees[t].size(); ++i)
      ASSERT_EQ(scan.Trees[t][i], fast.Trees[t][i]) << "tree " << t << " item " << i;
  }
}

struct TDiffCase {
  const char* Name;
  TTableShape Shape;
};

class TreeRefreshDiff : public ::testing::TestWithParam<TDiffCase> {};

TEST_P(TreeRefreshDiff, FastBuildersGiveTheScansTreesAndCursors) {
  const TGeneratedTables db(GetParam().Shape);
  for (int seed : {0, 1, 2}) {
    SCOPED_TRACE(seed);
    const TOutcome scan = RunBuilders(db, db.Source(), kScan, seed);
    const TOutcome fast = RunBuilders(db, db.Source(), kFast, seed);
    ASSERT_FALSE(scan.Error) << *scan.Error;
    ExpectSame(scan, fast);
  }
}

// Users, groups, permissions, user grants, group grants, memberships; seed; messy.
INSTANTIATE_TEST_SUITE_P(
    GeneratedTables, TreeRefreshDiff,
    ::testing::Values(TDiffCase{"Empty", {0, 0, 0, 0, 0, 0, 1, true}},
                      TDiffCase{"OnlyOrphanRows", {0, 0, 0, 20, 20, 20, 2, true}},
                      TDiffCase{"NoGrantsNoMembers", {12, 5, 7, 0, 0, 0, 3, true}},
                      TDiffCase{"UsersButNoGroups", {12, 0, 7, 30, 10, 20, 4, true}},
                      TDiffCase{"GroupsButNoUsers", {0, 6, 7, 30, 10, 20, 5, true}},
                      TDiffCase{"SmallMessy", {15, 6, 9, 60, 25, 40, 6, true}},
                      TDiffCase{"MediumMessy", {120, 30, 40, 900, 200, 400, 7, true}},
                      TDiffCase{"WideMessy", {300, 80, 60, 1500, 400, 1200, 8, true}},
                      TDiffCase{"Clean", {200, 40, 50, 2000, 300, 600, 9, false}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Memberships that match no listed pair: no look-up succeeds, so the membership cursor must
// stay exactly where it was, at its end or not.
TEST(TreeRefresh, MembershipCursorStaysWhenNoPairMatches) {
  const TGeneratedTables db({6, 3, 2, 4, 2, 0, 21, false});
  db.Connection()->ExecSQL(
      "INSERT INTO memberships VALUES ('nobody', 'group00000'), ('user00001', 'nogroup'),"
      " ('USER00001', 'group00001'), (NULL, NULL), ('user00002', 'GROUP00002')");
  for (TDataSet* d : db.All()) d->Refresh();
  for (int seed : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(seed);
    ExpectSame(RunBuilders(db, db.Source(), kScan, seed),
               RunBuilders(db, db.Source(), kFast, seed));
  }
}

// A field property that names no column: both raise the same error at the same point and
// leave the same partial trees.
struct TBadFieldCase {
  const char* Name;
  std::function<void(TSecTreeSource&)> Break;
  TTableShape Shape;
  bool Raises;
};

class TreeRefreshBadField : public ::testing::TestWithParam<TBadFieldCase> {};

TEST_P(TreeRefreshBadField, BothStopAtTheSameRecordWithTheSameError) {
  const TGeneratedTables db(GetParam().Shape);
  TSecTreeSource src = db.Source();
  GetParam().Break(src);
  const TOutcome scan = RunBuilders(db, src, kScan, 0);
  const TOutcome fast = RunBuilders(db, src, kFast, 0);
  EXPECT_EQ(scan.Error.has_value(), GetParam().Raises);
  if (scan.Error) {
    EXPECT_EQ(*scan.Error, "Field 'nope' not found");
  }
  ExpectSame(scan, fast);
}

const TTableShape kSmall{10, 4, 5, 30, 10, 20, 11, true};
const TTableShape kNoGrants{10, 4, 5, 0, 0, 20, 12, true};
const TTableShape kNoUsers{0, 4, 5, 30, 10, 20, 13, true};

INSTANTIATE_TEST_SUITE_P(
    Fields, TreeRefreshBadField,
    ::testing::Values(
        TBadFieldCase{"UserName", [](TSecTreeSource& s) { s.UserNameField = "nope"; }, kSmall,
                      true},
        TBadFieldCase{"UserNameOnEmptyUsers", [](TSecTreeSource& s) { s.UserNameField = "nope"; },
                      kNoUsers, false},
        TBadFieldCase{"GrantUser", [](TSecTreeSource& s) { s.UserGrantUserField = "nope"; }, kSmall,
                      true},
        TBadFieldCase{"GrantUserWithoutGrants",
                      [](TSecTreeSource& s) { s.UserGrantUserField = "nope"; }, kNoGrants, false},
        TBadFieldCase{"GrantPermission",
                      [](TSecTreeSource& s) { s.UserGrantPermissionField = "nope"; }, kSmall, true},
        TBadFieldCase{"GroupGrantGroup", [](TSecTreeSource& s) { s.GroupGrantGroupField = "nope"; },
                      kSmall, true},
        TBadFieldCase{"PermissionName", [](TSecTreeSource& s) { s.PermissionNameField = "nope"; },
                      kSmall, true},
        TBadFieldCase{"MemberUser",
                      [](TSecTreeSource& s) {
                        s.MemberUserField = "nope";
                        TDataSet* m = s.Members;
                        s.LocateMember = [m](const std::string& u, const std::string& g) {
                          return m->Locate("nope;groupname", VarArrayOf({u, g}));
                        };
                      },
                      kSmall, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Hand-made tables where the expected trees are known, to pin what both must give.
TEST(TreeRefresh, DuplicatesCaseAndOrphansAsTheScansShowThem) {
  const TGeneratedTables db({0, 0, 0, 0, 0, 0, 1, true});
  TSqliteConnection& c = *db.Connection();
  c.ExecSQL(
      "INSERT INTO users VALUES ('ann', ''), ('Ann', ''), ('ann', ''), ('<i>x</i>', '');"
      "INSERT INTO user_permissions VALUES ('ann', 'p1'), ('ANN', 'p2'), ('ghost', 'p3'),"
      " ('ann', 'p4'), ('<i>x</i>', 'a&b');"
      "INSERT INTO groups VALUES ('g', ''), ('G', '');"
      "INSERT INTO memberships VALUES ('ann', 'g'), ('ann', 'g'), ('ghost', 'g'), ('Ann', 'G'),"
      " (NULL, 'G');");
  for (TDataSet* d : db.All()) d->Refresh();
  TTrees t;
  const TSecTreeSource src = db.Source();
  RefreshUserTrees(src, t.Users, t.UserMembers);
  RefreshGroupTrees(src, t.Groups, t.GroupMembers);
  RefreshMembershipTree(src, t.GroupMembers, t.UserMembers);

  auto shape = [](const TSecTreeModel& m) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& i : m.Items()) out.emplace_back(i.PlainCaption, i.Parent);
    return out;
  };
  using V = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(shape(t.Users), (V{{"ann", -1},
                               {"p1", 0},
                               {"p4", 0},
                               {"Ann", -1},
                               {"ann", -1},
                               {"p1", 4},
                               {"p4", 4},
                               {"<i>x</i>", -1},
                               {"a&b", 7}}));
  EXPECT_EQ(shape(t.UserMembers), (V{{"ann", -1}, {"Ann", -1}, {"ann", -1}, {"<i>x</i>", -1}}));
  EXPECT_EQ(shape(t.GroupMembers), (V{{"g", -1}, {"G", -1}, {"ann", 0}, {"ann", 0}, {"Ann", 1}}));
  const TSecTreeItem& markup = t.Users.Items()[7];
  EXPECT_EQ(markup.Caption, "&lt;i&gt;x&lt;/i&gt;");
  EXPECT_EQ(markup.Name, "tvUsers7");
  EXPECT_EQ(markup.Image[0], kSecUserImage);
  const TSecTreeItem& grant = t.Users.Items()[8];
  EXPECT_EQ(grant.Caption, "a&amp;b");
  EXPECT_TRUE(grant.Image[0].empty() && grant.Image[1].empty());
  EXPECT_EQ(grant.Image[2], kSecPermissionImage);
  // Both datasets the user scan walks are left at their end.
  EXPECT_TRUE(db.Users->Eof());
  EXPECT_TRUE(db.UserGrants->Eof());
}

// The same comparison on the core's own schema, with the membership look-up going through
// the core's binding as the form's does.
TEST(TreeRefresh, FastBuildersAgreeWithTheCoresLookups) {
  TComponent root(nullptr);
  auto* connection = new TSqliteConnection(&root);
  connection->SetDatabaseName(":memory:");
  auto* db = new TzamSecurityDatabase(&root, *connection);
  connection->ExecSQL(
      "INSERT INTO zam_users (UserName) VALUES ('ann'), ('Ann'), ('b&b'), ('<u>'), ('');"
      "INSERT INTO zam_groups (GroupName) VALUES ('g'), ('G'), ('<g>');"
      "INSERT INTO zam_permissions (PermissionName) VALUES ('p'), ('P');"
      "INSERT INTO zam_user_permissions VALUES ('ann', 'p'), ('ANN', 'p'), ('ghost', 'P'),"
      " ('', 'p'), ('<u>', 'P');"
      "INSERT INTO zam_group_permissions VALUES ('g', 'p'), ('<g>', 'P'), ('nobody', 'p');"
      "INSERT INTO zam_group_members VALUES ('ann', 'g'), ('Ann', 'g'), ('ann', 'G'),"
      " ('ghost', 'g'), ('', '<g>'), ('<u>', '<g>'), ('b&b', 'nogroup');");
  for (TDataSet* d : std::initializer_list<TDataSet*>{&db->Users(), &db->UserPermissions(),
                                                      &db->Groups(), &db->GroupPermissions(),
                                                      &db->GroupMembers(), &db->Permissions()})
    d->Refresh();
  TzamSecurityManager& sm = db->Manager();
  TSecTreeSource src;
  src.Users = &db->Users();
  src.UserNameField = sm.UserBindary()->GetUserNameField();
  src.UserGrants = &db->UserPermissions();
  src.UserGrantUserField = sm.UserBindary()->UserPermissions()->GetUserNameField();
  src.UserGrantPermissionField = sm.UserBindary()->UserPermissions()->GetPermissionField();
  src.Groups = &db->Groups();
  src.GroupNameField = sm.GroupBindary()->GetGroupNameField();
  src.GroupGrants = &db->GroupPermissions();
  src.GroupGrantGroupField = sm.GroupBindary()->GroupPermissions()->GetGroupNameField();
  src.GroupGrantPermissionField = sm.GroupBindary()->GroupPermissions()->GetPermissionField();
  src.Permissions = &db->Permissions();
  src.PermissionNameField = sm.PermissionBindary()->GetPermissionNameField();
  TzamGroupMembershipBindary* members = sm.GroupBindary()->GroupMembershipBindary();
  src.Members = &db->GroupMembers();
  src.MemberUserField = members->GetUserNameField();
  src.MemberGroupField = members->GetGroupNameField();
  src.LocateMember = [members](const std::string& u, const std::string& g) {
    return members->LocateKey(VarArrayOf({u, g}));
  };
  auto run = [&](const TBuilders& b) {
    TTrees t;
    b.Users(src, t.Users, t.UserMembers);
    b.Groups(src, t.Groups, t.GroupMembers);
    b.Membership(src, t.GroupMembers, t.UserMembers);
    std::vector<std::vector<TSecTreeItem>> out = {t.Users.Items(), t.Groups.Items(),
                                                  t.GroupMembers.Items()};
    out.push_back({});
    for (TDataSet* d : {src.Users, src.UserGrants, src.Groups, src.GroupGrants, src.Members}) {
      TSecTreeItem cursor;
      cursor.PlainCaption = std::to_string(d->RecNo()) + (d->Eof() ? " eof" : "");
      out.back().push_back(cursor);
    }
    return out;
  };
  const auto scan = run(kScan);
  const auto fast = run(kFast);
  EXPECT_EQ(scan, fast);
  // ann, Ann and "" are shown under their groups; ghost and the unknown group nowhere.
  std::vector<std::string> members2;
  for (const TSecTreeItem& i : fast[2]) members2.push_back(i.PlainCaption);
  EXPECT_EQ(members2, (std::vector<std::string>{"g", "G", "<g>", "ann", "Ann", "ann", "<u>", ""}));
}

}  // namespace
