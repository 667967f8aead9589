// A security database on a real SQLite engine for the core's tests: an in-memory database
// (or a temporary file, when a second connection must see it) with the shipped schema,
// the seven tables and a wired manager.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/SecurityDatabase.h"

namespace coretest {

// A temporary database file, removed (with its WAL companions) at the end.
class TTempDb {
 public:
  TTempDb();
  ~TTempDb();
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

class TSecurityFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the database: ":memory:" unless a file path is given.
  void OpenDb(const std::string& path = ":memory:");

  // Seeds users/groups/permissions without the 55 ms hash: a user gets an empty password.
  void User(const std::string& name) { Db->AddUser(name, ""); }
  void Group(const std::string& name) { Db->AddGroup(name); }
  void Permission(const std::string& name) { Db->AddPermission(name); }

  // Rows of a table through a fresh query: what the database really holds.
  int64_t Count(const std::string& sql);
  std::string Text(const std::string& sql);

  TzamSecurityManager& Sm() { return Db->Manager(); }

  std::unique_ptr<TSqliteConnection> Conn;
  std::unique_ptr<TzamSecurityDatabase> Db;
};

// Where a case runs: SQLite or PostgreSQL, on a database of its own connection or as a
// session of a process-wide store.
struct TDriverKind {
  const char* Name;
  bool Pg;
  bool Shared;  // a session of OpenSecurityStore instead of a database on a connection
};
inline void PrintTo(const TDriverKind& k, std::ostream* os) {
  *os << k.Name;
}
// The four of them, and the case names they give.
::testing::internal::ParamGenerator<TDriverKind> AllDriverKinds();
std::string DriverKindName(const ::testing::TestParamInfo<TDriverKind>& info);

// A fresh security database for each case (a temporary SQLite file, or a schema of its own
// on the shared PostgreSQL cluster, skipped when there is none), reached as a host names it
// (Name) and through sessions as a server makes them (Session). Admin is a connection of its
// own, with the schema created: derived fixtures seed through it in their SetUp.
class TDriverFixture : public ::testing::TestWithParam<TDriverKind> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The database as a host names it; readOnly: as a server that may only read it sees it.
  std::string Name(bool readOnly) const;
  // A session on the database as `name` reaches it (a database of its own connection, or a
  // session of one store for the case).
  TzamSecurityDatabase& Session(const std::string& name);

  int64_t Count(const std::string& sql) { return Admin->Query(sql).at(0).at(0).AsInteger(); }

  TComponent Root{nullptr};
  TTempDb FFile;
  std::string FPgUri, FPgSchema;
  TDbPasswordSource FPassword;
  TDbConnection* Admin = nullptr;
  std::unique_ptr<TzamSecurityStore> Store;
  std::vector<std::unique_ptr<TzamSecurityDatabase>> Sessions;
};

}  // namespace coretest
