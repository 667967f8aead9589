// The editors open the datasets they need and close again those they opened, whatever
// happens in between.
#pragma once

#include <utility>

namespace detail {

// Runs work, then restore, also when work raises. An error of restore after one of work is
// dropped: the first error is the one to report.
template <class Work, class Restore>
void RunThenRestore(Work&& work, Restore&& restore) {
  try {
    std::forward<Work>(work)();
  } catch (...) {
    try {
      restore();
    } catch (...) {
    }
    throw;
  }
  restore();
}

}  // namespace detail
