#include "DataHarness.h"

#include <unistd.h>
#include <atomic>
#include <filesystem>

#include "platform/data/PgConnection.h"
#include "platform/data/PgTable.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/data/StoreTable.h"
#include "platform/data/TableStore.h"
#include "platform/rtl/CompilerWarnings.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/PgCluster.h"
#include "tests/support/UniqueName.h"

namespace testdata {

namespace {

// A database of its own per test: a temp file (two connections can share it) or a private
// in-memory database.
class TSqliteHarness : public TDriverHarness {
 public:
  explicit TSqliteHarness(bool file) : FRoot(nullptr) {
    if (file) {
      FPath =
          (std::filesystem::temp_directory_path() / (testsupport::UniqueName("zam_data_") + ".db"))
              .string();
      RemoveFiles();
    }
    FMain = Connection(file ? FPath : ":memory:");
    if (file) FOther = Connection(FPath);
  }
  ~TSqliteHarness() override {
    FRoot.DestroyComponents();
    if (!FPath.empty()) RemoveFiles();
  }

  void Exec(const std::string& sql) override { FMain->ExecSQL(sql); }
  void ExecOther(const std::string& sql) override { Other()->ExecSQL(sql); }
  TDataSet* Table(const std::string& table) override { return MakeTable(FMain, table); }
  TDataSet* OtherTable(const std::string& table) override { return MakeTable(Other(), table); }
  bool HasSecondConnection() const override { return FOther != nullptr; }
  TVariant Scalar(const std::string& sql) override {
    TSqliteConnection* c = FPath.empty() ? FMain : Connection(FPath);
    auto rows = c->Query(sql);
    return rows.empty() || rows[0].empty() ? TVariant() : rows[0][0];
  }

 private:
  TSqliteConnection* Connection(const std::string& path) {
    auto* c = new TSqliteConnection(&FRoot);
    c->SetDatabaseName(path);
    c->Open();
    return c;
  }
  TSqliteConnection* Other() {
    if (!FOther) throw Exception("no second connection to an in-memory database");
    return FOther;
  }
  TDataSet* MakeTable(TSqliteConnection* c, const std::string& table) {
    auto* t = new TSqliteTable(&FRoot);
    t->SetConnection(c);
    t->SetTableName(table);
    return t;
  }
  void RemoveFiles() {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      std::filesystem::remove(FPath + suffix, ec);
  }

  TComponent FRoot;
  std::string FPath;
  TSqliteConnection* FMain = nullptr;
  TSqliteConnection* FOther = nullptr;
};

// Datasets over a table store, as a server's sessions have them: Table() views the main
// store, OtherTable() a second store on the same file, as another process would.
class TStoreHarness : public TDriverHarness {
 public:
  TStoreHarness() : FRoot(nullptr) {
    FPath =
        (std::filesystem::temp_directory_path() / (testsupport::UniqueName("zam_store_") + ".db"))
            .string();
    RemoveFiles();
    FMain = MakeStore();
    FOther = MakeStore();
  }
  ~TStoreHarness() override {
    FRoot.DestroyComponents();
    FMain.reset();
    FOther.reset();
    RemoveFiles();
  }

  void Exec(const std::string& sql) override {
    FMain->WithConnection([&](TDbConnection& c) { c.ExecSQL(sql); });
  }
  void ExecOther(const std::string& sql) override {
    FOther->WithConnection([&](TDbConnection& c) { c.ExecSQL(sql); });
  }
  TDataSet* Table(const std::string& table) override { return MakeTable(*FMain, table); }
  TDataSet* OtherTable(const std::string& table) override { return MakeTable(*FOther, table); }
  bool HasSecondConnection() const override { return true; }
  bool SharesRows() const override { return true; }
  TVariant Scalar(const std::string& sql) override {
    TSqliteConnection c(nullptr);
    c.SetDatabaseName(FPath);
    auto rows = c.Query(sql);
    return rows.empty() || rows[0].empty() ? TVariant() : rows[0][0];
  }

 private:
  std::unique_ptr<TTableStore> MakeStore() {
    auto c = std::make_unique<TSqliteConnection>(nullptr);
    c->SetDatabaseName(FPath);
    return std::make_unique<TTableStore>(std::move(c));
  }
  TDataSet* MakeTable(TTableStore& store, const std::string& table) {
    auto* t = new TStoreTable(&FRoot);
    t->SetStore(&store);
    t->SetTableName(table);
    return t;
  }
  void RemoveFiles() {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      std::filesystem::remove(FPath + suffix, ec);
  }

  TComponent FRoot;
  std::string FPath;
  std::unique_ptr<TTableStore> FMain;
  std::unique_ptr<TTableStore> FOther;
};

// A schema of its own per test in the shared cluster; the connections find it first on their
// search_path. The third connection (set-up of the schema, the truth for Scalar) never holds
// a transaction, so it sees exactly what was committed.
class TPgHarness : public TDriverHarness {
 public:
  TPgHarness() : FRoot(nullptr) {
    const testsupport::TPgClusterInfo* cluster = testsupport::SharedPgCluster();
    if (!cluster) throw Exception("no PostgreSQL cluster");
    FSchema = testsupport::UniqueName("t_");
    FAdmin = Connection(cluster->Uri, cluster->PasswordFile);
    FAdmin->ExecSQL("CREATE SCHEMA " + FSchema + "; SET search_path TO " + FSchema);
    const std::string uri = cluster->Uri +
                            (cluster->Uri.find('?') == std::string::npos ? "?" : "&") +
                            "options=-csearch_path%3D" + FSchema;
    FMain = Connection(uri, cluster->PasswordFile);
    FOther = Connection(uri, cluster->PasswordFile);
  }
  ~TPgHarness() override {
    try {
      FMain->Close();
      FOther->Close();
      // Should a connection still be open in a transaction, do not wait for it for ever.
      FAdmin->ExecSQL("SET lock_timeout = '2s'; DROP SCHEMA " + FSchema + " CASCADE");
    } catch (const Exception&) {
      // A schema left behind goes with the cluster.
    }
    FRoot.DestroyComponents();
  }

  void Exec(const std::string& sql) override { FMain->ExecSQL(sql); }
  void ExecOther(const std::string& sql) override { FOther->ExecSQL(sql); }
  TDataSet* Table(const std::string& table) override { return MakeTable(FMain, table); }
  TDataSet* OtherTable(const std::string& table) override { return MakeTable(FOther, table); }
  bool HasSecondConnection() const override { return true; }
  TVariant Scalar(const std::string& sql) override {
    auto rows = FAdmin->Query(sql);
    return rows.empty() || rows[0].empty() ? TVariant() : rows[0][0];
  }

 private:
  TPgConnection* Connection(const std::string& uri, const std::string& passwordFile) {
    auto* c = new TPgConnection(&FRoot);
    c->SetConnectionString(uri);
    c->SetPasswordFile(passwordFile);
    c->Open();
    return c;
  }
  TDataSet* MakeTable(TPgConnection* c, const std::string& table) {
    auto* t = new TPgTable(&FRoot);
    t->SetConnection(c);
    t->SetTableName(table);
    return t;
  }

  TComponent FRoot;
  std::string FSchema;
  TPgConnection* FAdmin = nullptr;
  TPgConnection* FMain = nullptr;
  TPgConnection* FOther = nullptr;
};

}  // namespace

std::vector<THarnessFactory> PgHarnesses() {
  return {{"Pg", [] { return std::make_unique<TPgHarness>(); },
           [] {
             std::string why;
             testsupport::SharedPgCluster(&why);
             return why;
           }}};
}

std::vector<THarnessFactory> DriverHarnesses() {
  std::vector<THarnessFactory> all = SqliteHarnesses();
  for (auto& f : PgHarnesses()) all.push_back(std::move(f));
  return all;
}

std::vector<THarnessFactory> SharedDriverHarnesses() {
  std::vector<THarnessFactory> all = SqliteSharedHarnesses();
  for (auto& f : PgHarnesses()) all.push_back(std::move(f));
  return all;
}

std::vector<THarnessFactory> SqliteHarnesses() {
  return {
      {"SqliteFile", [] { return std::make_unique<TSqliteHarness>(true); }, {}},
      {"SqliteMemory", [] { return std::make_unique<TSqliteHarness>(false); }, {}},
      {"SqliteStore", [] { return std::make_unique<TStoreHarness>(); }, {}},
  };
}

std::vector<THarnessFactory> SqliteSharedHarnesses() {
  std::vector<THarnessFactory> all = SqliteHarnesses(), shared;
  for (auto& f : all)
    if (f.Make()->HasSecondConnection()) shared.push_back(f);
  return shared;
}

std::string Row(TDataSet* ds, const std::vector<std::string>& fields) {
  std::string r;
  ZAM_GCC_IGNORE_BEGIN("-Wrestrict")  // GCC 12 false positive: "," + string
  for (size_t i = 0; i < fields.size(); ++i)
    r += (i ? "," : "") + ds->FieldByName(fields[i])->AsString();
  ZAM_GCC_IGNORE_END
  return r;
}

std::string Column(TDataSet* ds, const std::string& field) {
  std::string r;
  ds->First();
  ZAM_GCC_IGNORE_BEGIN("-Wrestrict")  // GCC 12 false positive: "," + string
  for (bool first = true; !ds->Eof(); ds->Next(), first = false)
    r += (first ? "" : ",") + ds->FieldByName(field)->AsString();
  ZAM_GCC_IGNORE_END
  return r;
}

std::string DatabaseErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "";
}

void MakeUsers(TDriverHarness& h) {
  h.Exec(
      "CREATE TABLE users (id INTEGER PRIMARY KEY, username VARCHAR(40) NOT NULL UNIQUE, "
      "fullname VARCHAR(80), enabled BOOLEAN DEFAULT TRUE, logins INTEGER DEFAULT 0, "
      "CHECK (logins >= 0))");
  h.Exec(
      "INSERT INTO users (id, username, fullname, enabled, logins) VALUES "
      "(1, 'alice', 'Alice Archer', TRUE, 3), (2, 'bob', 'Bob Baker', FALSE, 0), "
      "(3, 'carol', 'Carol Cook', TRUE, 7)");
}

}  // namespace testdata
