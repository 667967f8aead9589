#include "tests/support/PgCluster.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace testsupport {

namespace {

struct TState {
  bool Tried = false;
  bool Ok = false;
  std::string Why;
  std::string Dir;  // empty when the server is not ours to stop
  TPgClusterInfo Info;
};

TState& State() {
  static TState state;
  return state;
}

// KEY=value from scripts/pg-cluster's output.
std::string Value(const std::string& text, const std::string& key) {
  const size_t at = text.find(key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 1;
  return text.substr(from, text.find('\n', from) - from);
}

void StopAtExit() {
  const TState& s = State();
  if (s.Dir.empty()) return;
  const std::string cmd = std::string(ZAM_SOURCE_DIR) + "/scripts/pg-cluster stop '" + s.Dir + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "pg-cluster stop failed\n");
}

void Start(TState& s) {
  if (const char* uri = std::getenv("ZAM_PG_URI")) {
    s.Info.Uri = uri;
    if (const char* pass = std::getenv("ZAM_PG_PASSFILE")) s.Info.PasswordFile = pass;
    s.Ok = true;
    return;
  }
  // A cluster started once for a whole ctest run (each case a process of its own) leaves its
  // lines in the build folder.
  if (std::ifstream env(std::string(ZAM_BINARY_DIR) + "/pg-cluster.env"); env) {
    std::string text((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
    const std::string dir = Value(text, "PGCLUSTER_DIR");
    if (!dir.empty() && std::filesystem::exists(dir + "/data/postmaster.pid")) {
      s.Info.Uri = Value(text, "PGCLUSTER_URI");
      s.Info.PasswordFile = Value(text, "PGCLUSTER_PASSFILE");
      s.Ok = !s.Info.Uri.empty();
      if (s.Ok) return;
    }
  }
  const std::string cmd = std::string(ZAM_SOURCE_DIR) + "/scripts/pg-cluster start --no-fsync --owner-pid " +
                          std::to_string(getpid()) + " 2>&1";
  FILE* out = popen(cmd.c_str(), "r");
  if (!out) {
    s.Why = "cannot run scripts/pg-cluster";
    return;
  }
  std::string text;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), out)) text += buf.data();
  const int status = pclose(out);
  s.Dir = Value(text, "PGCLUSTER_DIR");
  s.Info.Uri = Value(text, "PGCLUSTER_URI");
  s.Info.PasswordFile = Value(text, "PGCLUSTER_PASSFILE");
  if (status != 0 || s.Info.Uri.empty()) {
    s.Why = WIFEXITED(status) && WEXITSTATUS(status) == 3
                ? "PostgreSQL server binaries are not installed (scripts/setup installs them)"
                : "the PostgreSQL test cluster did not start: " + text;
    s.Dir.clear();
    return;
  }
  std::atexit(StopAtExit);
  s.Ok = true;
}

}  // namespace

const TPgClusterInfo* SharedPgCluster(std::string* why) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  TState& s = State();
  if (!s.Tried) {
    s.Tried = true;
    Start(s);
  }
  if (why) *why = s.Why;
  return s.Ok ? &s.Info : nullptr;
}

}  // namespace testsupport
