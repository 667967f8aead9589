// A throw-away PostgreSQL cluster for tests: started by scripts/pg-cluster on first use, once
// per test process, and stopped when the process exits (or, should it crash, by the script's
// watcher once the process is gone).
//
// A running server can be used instead, and is then not stopped: ZAM_PG_URI (with
// ZAM_PG_PASSFILE) names one, or <build folder>/pg-cluster.env holds the lines
// `scripts/pg-cluster start` printed for one (a ctest fixture started once for the run).
#pragma once

#include <string>

namespace testsupport {

struct TPgClusterInfo {
  std::string Uri;           // postgresql://postgres@127.0.0.1:PORT/postgres
  std::string PasswordFile;  // the superuser's password
};

// The process's cluster, or nullptr when PostgreSQL is not installed or did not start; `why`
// then says which.
const TPgClusterInfo* SharedPgCluster(std::string* why = nullptr);

}  // namespace testsupport
