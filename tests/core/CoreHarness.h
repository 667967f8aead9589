// A security database on a real SQLite engine for the core's tests: an in-memory database
// (or a temporary file, when a second connection must see it) with the shipped schema,
// the seven tables and a wired manager.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace coretest
