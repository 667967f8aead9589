// A name no other test of the process takes: `prefix`, the process id and a count, for the
// schemas and database files tests make of their own.
#pragma once

#include <unistd.h>

#include <atomic>
#include <string>

namespace testsupport {

inline std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> serial{0};
  return prefix + std::to_string(getpid()) + "_" + std::to_string(++serial);
}

}  // namespace testsupport
