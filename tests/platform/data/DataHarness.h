// One table of dataset cases, run against every driver: each driver supplies a harness that
// makes its database, runs set-up SQL and opens tables on it. The cases use only SQL both
// SQLite and PostgreSQL accept (no autoincrement keys, standard types).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/rtl/Classes.h"

namespace testdata {

class TDriverHarness {
 public:
  virtual ~TDriverHarness() = default;
  // Runs set-up statements (schema, seed rows) on the main connection.
  virtual void Exec(const std::string& sql) = 0;
  // Writes through an independent connection, as another session would.
  virtual void ExecOther(const std::string& sql) = 0;
  // A closed dataset over `table` on the main connection, owned by the harness.
  virtual TDataSet* Table(const std::string& table) = 0;
  // A closed dataset over `table` on a second connection to the same database.
  virtual TDataSet* OtherTable(const std::string& table) = 0;
  // Whether a second connection sees the same database (false for private in-memory ones).
  virtual bool HasSecondConnection() const = 0;
  // The first value of the first row of a query on a fresh connection (the database's truth).
  virtual TVariant Scalar(const std::string& sql) = 0;
  // The datasets show rows held once for the process (a table store).
  virtual bool SharesRows() const { return false; }
};

struct THarnessFactory {
  std::string Name;
  std::function<std::unique_ptr<TDriverHarness>()> Make;
  // Why this driver cannot run here ("" when it can); empty function: always available.
  std::function<std::string()> Unavailable;
};
inline void PrintTo(const THarnessFactory& f, std::ostream* os) {
  *os << f.Name;
}

std::vector<THarnessFactory> SqliteHarnesses();
// Only the harnesses whose second connection sees the same database.
std::vector<THarnessFactory> SqliteSharedHarnesses();
// PostgreSQL: a schema of its own per test in the process's throw-away cluster
// (tests/support/PgCluster.h), started on the first case that needs it. Its cases skip when
// PostgreSQL is not installed.
std::vector<THarnessFactory> PgHarnesses();
// Every driver's harnesses: the one table of cases, run against each driver.
std::vector<THarnessFactory> DriverHarnesses();
std::vector<THarnessFactory> SharedDriverHarnesses();

// The fixture of the per-driver cases.
class DataSetCase : public ::testing::TestWithParam<THarnessFactory> {
 protected:
  void SetUp() override {
    const std::string why = GetParam().Unavailable ? GetParam().Unavailable() : "";
    if (!why.empty()) {
      // The suites' own SetUp goes on after this one: give it a database to set up, though
      // the case itself does not run.
      H = SqliteHarnesses().back().Make();
      GTEST_SKIP() << GetParam().Name << ": " << why;
    }
    H = GetParam().Make();
  }
  void TearDown() override { H.reset(); }

  // Opens `table` on the main connection.
  TDataSet* Open(const std::string& table) {
    TDataSet* ds = H->Table(table);
    ds->Open();
    return ds;
  }
  std::unique_ptr<TDriverHarness> H;
};

// The current record's values of `fields`, joined by ",": "alice,Alice A,1".
std::string Row(TDataSet* ds, const std::vector<std::string>& fields);
// Every record's values of `field` in dataset order, joined by ",".
std::string Column(TDataSet* ds, const std::string& field);

// Calls f and returns the message of the EDatabaseError it raised ("" when none).
std::string DatabaseErrorOf(const std::function<void()>& f);

// The users table most cases work on, with three rows.
void MakeUsers(TDriverHarness& h);

}  // namespace testdata
