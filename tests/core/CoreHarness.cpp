#include "CoreHarness.h"

#include <unistd.h>
#include <atomic>

namespace coretest {

TTempDb::TTempDb() {
  static std::atomic<int> serial{0};
  FPath = (std::filesystem::temp_directory_path() /
           ("zam_core_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".db"))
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

}  // namespace coretest
