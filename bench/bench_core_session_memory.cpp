// Resident memory of signed-in sessions on one security store, in process: N session
// databases over the store's rows, each signed in as a different user and asked one
// permission, then the growth of the process's resident size divided by N, step by step.
// Run: build/release/bench/bench_core_session_memory DB PASSWORD-FILE [N]   (default 1000)
// DB is a database made by bench/data/make-big.sh (users u1..uN share admin's password).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/SecurityDatabase.h"
#include "platform/rtl/Heap.h"

namespace {

long ResidentBytes() {
  ReleaseFreeMemory();  // count what is held, not what the allocator keeps for later
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DB PASSWORD-FILE [N]\n", argv[0]);
    return 2;
  }
  std::string password;
  std::getline(std::ifstream(argv[2]), password);
  const int n = argc > 3 ? std::atoi(argv[3]) : 1000;
  try {
    auto store = OpenSecurityStore(nullptr, argv[1], {});
    // The store's first reader loads every table and builds the indexes sign-in uses.
    {
      auto first = store->NewDatabase();
      if (!first->Manager().Login("u1", password)) throw Exception("u1 cannot sign in");
      first->Manager().HasPermission("Administer security");
    }
    std::vector<std::unique_ptr<TzamSecurityDatabase>> sessions;
    sessions.reserve(static_cast<size_t>(n));
    const long idle = ResidentBytes();
    for (int i = 0; i < n; ++i) sessions.push_back(store->NewDatabase());
    const long made = ResidentBytes();
    for (int i = 0; i < n; ++i) {
      std::string user = "u";  // (a "u" + to_string temporary trips GCC 12's -Wrestrict)
      user += std::to_string(i % 10000 + 1);
      if (!sessions[static_cast<size_t>(i)]->Manager().Login(user, password))
        throw Exception(user + " cannot sign in");
    }
    const long signedIn = ResidentBytes();
    for (auto& s : sessions) s->Manager().HasPermission("Administer security");
    const long asked = ResidentBytes();
    const auto perSession = [n](long from, long to) { return (to - from) / 1024.0 / n; };
    std::printf("sessions: %d\n", n);
    std::printf("per session: %.1f KiB made, +%.1f KiB signed in, +%.1f KiB after a permission "
                "check: %.1f KiB in all\n",
                perSession(idle, made), perSession(made, signedIn), perSession(signedIn, asked),
                perSession(idle, asked));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
