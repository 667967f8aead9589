#include "CoreHarness.h"

#include <unistd.h>
#include <atomic>

#include "tests/support/PgCluster.h"
#include "tests/support/UniqueName.h"

namespace coretest {

TTempDb::TTempDb() {
  FPath = (std::filesystem::temp_directory_path() / (testsupport::UniqueName("zam_core_") + ".db"))
              .string();
  std::filesystem::remove(FPath);
}

TTempDb::~TTempDb() {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(FPath + suffix);
}

void TSecurityFixture::SetUp() {}

void TSecurityFixture::OpenDb(const std::string& path) {
  Conn = std::make_unique<TSqliteConnection>(nullptr);
  Conn->SetDatabaseName(path);
  Db = std::make_unique<TzamSecurityDatabase>(nullptr, *Conn);
}

void TSecurityFixture::TearDown() {
  Db.reset();
  Conn.reset();
}

int64_t TSecurityFixture::Count(const std::string& sql) {
  return Conn->Query(sql).at(0).at(0).AsInteger();
}

std::string TSecurityFixture::Text(const std::string& sql) {
  auto rows = Conn->Query(sql);
  return rows.empty() ? std::string("<no row>") : rows.at(0).at(0).AsString();
}

::testing::internal::ParamGenerator<TDriverKind> AllDriverKinds() {
  return ::testing::Values(TDriverKind{"Sqlite", false, false}, TDriverKind{"Pg", true, false},
                           TDriverKind{"SqliteShared", false, true},
                           TDriverKind{"PgShared", true, true});
}

std::string DriverKindName(const ::testing::TestParamInfo<TDriverKind>& info) {
  return info.param.Name;
}

void TDriverFixture::SetUp() {
  if (GetParam().Pg) {
    std::string why;
    const testsupport::TPgClusterInfo* cluster = testsupport::SharedPgCluster(&why);
    if (!cluster) GTEST_SKIP() << why;
    FPgSchema = testsupport::UniqueName("drv_");
    FPgUri = cluster->Uri;
    FPassword = {cluster->PasswordFile, ""};
    Admin = CreateDbConnection(&Root, FPgUri, FPassword);
    Admin->ExecSQL("CREATE SCHEMA " + FPgSchema);
  }
  Admin = CreateDbConnection(&Root, Name(false), FPassword);
}

void TDriverFixture::TearDown() {
  Sessions.clear();
  Store.reset();
  if (!FPgSchema.empty() && Admin) {
    try {
      Admin->ExecSQL("SET lock_timeout = '2s'; DROP SCHEMA " + FPgSchema + " CASCADE");
    } catch (const Exception&) {
      // Goes with the cluster.
    }
  }
  Root.DestroyComponents();
}

std::string TDriverFixture::Name(bool readOnly) const {
  if (!GetParam().Pg) return readOnly ? "file:" + FFile.Path() + "?mode=ro" : FFile.Path();
  std::string options = "-csearch_path%3D" + FPgSchema;
  if (readOnly) options += "%20-cdefault_transaction_read_only%3Don";
  return FPgUri + (FPgUri.find('?') == std::string::npos ? "?" : "&") + "options=" + options;
}

TzamSecurityDatabase& TDriverFixture::Session(const std::string& name) {
  if (!GetParam().Shared)
    return *new TzamSecurityDatabase(&Root, *CreateDbConnection(&Root, name, FPassword));
  if (!Store) Store = OpenSecurityStore(nullptr, name, FPassword);
  Sessions.push_back(Store->NewDatabase());
  return *Sessions.back();
}

}  // namespace coretest
