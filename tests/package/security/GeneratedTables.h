// Generated security tables in a real SQLite database, for the tree tests and the benchmark.
//
// Two shapes: "messy" tables without keys, whose names repeat, differ only in letter case,
// carry markup, quotes, ampersands and non-ASCII text, are sometimes empty or NULL, and whose
// grants and memberships partly name nobody; and "clean" tables of distinct names with
// unique grant and membership pairs, the shape of a real access-control database.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "package/security/SecurityTrees.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/rtl/Classes.h"

struct TTableShape {
  int Users = 0, Groups = 0, Permissions = 0, UserGrants = 0, GroupGrants = 0, Memberships = 0;
  unsigned Seed = 1;
  bool Messy = true;
};

class TGeneratedTables {
 public:
  explicit TGeneratedTables(const TTableShape& shape, const std::string& database = ":memory:")
      : FRoot(std::make_unique<TComponent>(nullptr)) {
    FConnection = new TSqliteConnection(FRoot.get());
    FConnection->SetDatabaseName(database);
    FConnection->ExecSQL(
        "CREATE TABLE users (username TEXT, fullname TEXT);"
        "CREATE TABLE user_permissions (username TEXT, permission TEXT);"
        "CREATE TABLE groups (groupname TEXT, description TEXT);"
        "CREATE TABLE group_permissions (groupname TEXT, permission TEXT);"
        "CREATE TABLE permissions (permname TEXT);"
        "CREATE TABLE memberships (username TEXT, groupname TEXT);");
    Fill(shape);
    Users = OpenTable("users");
    UserGrants = OpenTable("user_permissions");
    Groups = OpenTable("groups");
    GroupGrants = OpenTable("group_permissions");
    Permissions = OpenTable("permissions");
    Members = OpenTable("memberships");
  }

  TSecTreeSource Source() const {
    TSecTreeSource s;
    s.Users = Users;
    s.UserNameField = "username";
    s.UserGrants = UserGrants;
    s.UserGrantUserField = "username";
    s.UserGrantPermissionField = "permission";
    s.Groups = Groups;
    s.GroupNameField = "groupname";
    s.GroupGrants = GroupGrants;
    s.GroupGrantGroupField = "groupname";
    s.GroupGrantPermissionField = "permission";
    s.Permissions = Permissions;
    s.PermissionNameField = "permname";
    s.Members = Members;
    s.MemberUserField = "username";
    s.MemberGroupField = "groupname";
    TSqliteTable* members = Members;
    s.LocateMember = [members](const std::string& user, const std::string& group) {
      return members->Locate("username;groupname", VarArrayOf({user, group}));
    };
    return s;
  }

  std::vector<TDataSet*> All() const {
    return {Users, UserGrants, Groups, GroupGrants, Permissions, Members};
  }

  TSqliteConnection* Connection() const { return FConnection; }

  TSqliteTable* Users = nullptr;
  TSqliteTable* UserGrants = nullptr;
  TSqliteTable* Groups = nullptr;
  TSqliteTable* GroupGrants = nullptr;
  TSqliteTable* Permissions = nullptr;
  TSqliteTable* Members = nullptr;

 private:
  TSqliteTable* OpenTable(const std::string& name) {
    auto* t = new TSqliteTable(FRoot.get());
    t->SetConnection(FConnection);
    t->SetTableName(name);
    t->Open();
    return t;
  }

  // A name from a small pool, so names repeat and collide in every awkward way.
  TVariant MessyName(std::mt19937& rng, const char* stem, int poolSize) {
    static const std::vector<std::string> odd = {"",
                                                 "<b>bold</b>",
                                                 "a&b",
                                                 "quote\"d",
                                                 "it's",
                                                 "Zo\xc3\xab",
                                                 "\xe6\x97\xa5\xe6\x9c\xac",
                                                 "tab\tname",
                                                 " padded ",
                                                 "&amp;"};
    std::uniform_int_distribution<int> pick(0, 99);
    const int p = pick(rng);
    if (p < 3) return Null;
    if (p < 13) return odd[rng() % odd.size()];
    std::string s = std::string(stem) + std::to_string(rng() % poolSize);
    if (p < 23) s[0] = static_cast<char>(s[0] - 'a' + 'A');  // a case variant
    return s;
  }

  std::string CleanName(const char* stem, int i) {
    char buf[32];
    snprintf(buf, sizeof buf, "%s%05d", stem, i);
    return buf;
  }

  void Insert(const std::string& sql, std::vector<std::vector<TVariant>>& rows) {
    for (auto& r : rows) FConnection->ExecSQL(sql, r);
    rows.clear();
  }

  void Fill(const TTableShape& shape) {
    std::mt19937 rng(shape.Seed);
    FConnection->Transaction([&] {
      std::vector<std::vector<TVariant>> rows;
      const int userPool = std::max(1, shape.Users * 3 / 4 + 1);
      const int groupPool = std::max(1, shape.Groups * 3 / 4 + 1);
      const int permPool = std::max(1, shape.Permissions * 3 / 4 + 1);
      auto user = [&](int i) {
        return shape.Messy ? MessyName(rng, "user", userPool) : TVariant(CleanName("user", i));
      };
      auto group = [&](int i) {
        return shape.Messy ? MessyName(rng, "group", groupPool) : TVariant(CleanName("group", i));
      };
      auto perm = [&](int i) {
        return shape.Messy ? MessyName(rng, "perm", permPool) : TVariant(CleanName("perm", i));
      };
      for (int i = 0; i < shape.Users; ++i) rows.push_back({user(i), "Full Name"});
      Insert("INSERT INTO users VALUES (?, ?)", rows);
      for (int i = 0; i < shape.Groups; ++i) rows.push_back({group(i), "desc"});
      Insert("INSERT INTO groups VALUES (?, ?)", rows);
      for (int i = 0; i < shape.Permissions; ++i) rows.push_back({perm(i)});
      Insert("INSERT INTO permissions VALUES (?)", rows);
      // Clean grants and memberships are distinct pairs: pair k of n is spread over the
      // subjects so that every subject gets about the same share.
      auto pairs = [&](int count, int subjects, int objects, auto&& add) {
        for (int k = 0; k < count; ++k) {
          if (shape.Messy) {
            add(static_cast<int>(rng() % (subjects + 2)), static_cast<int>(rng() % (objects + 2)));
          } else {
            const int s = k % subjects;
            const int o = (k / subjects * 7919 + s * 31) % objects;
            add(s, o);
          }
        }
      };
      pairs(shape.UserGrants, std::max(1, shape.Users), std::max(1, shape.Permissions),
            [&](int s, int o) {
              rows.push_back({user(s), perm(o)});
            });
      Insert("INSERT INTO user_permissions VALUES (?, ?)", rows);
      pairs(shape.GroupGrants, std::max(1, shape.Groups), std::max(1, shape.Permissions),
            [&](int s, int o) {
              rows.push_back({group(s), perm(o)});
            });
      Insert("INSERT INTO group_permissions VALUES (?, ?)", rows);
      pairs(shape.Memberships, std::max(1, shape.Users), std::max(1, shape.Groups),
            [&](int s, int o) {
              rows.push_back({user(s), group(o)});
            });
      Insert("INSERT INTO memberships VALUES (?, ?)", rows);
    });
  }

  std::unique_ptr<TComponent> FRoot;
  TSqliteConnection* FConnection = nullptr;
};
