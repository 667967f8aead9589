// The security form's History page over 100,000 audit entries, on the big data set (10,001
// users, 1,000 groups, 524 permissions, 100,000 user grants, 20,000 group grants, 30,000
// memberships) in a shared SQLite store as the demo runs it, every aid on: server time of
// each answer through the request cycle the server runs (the event, the form's update, the
// rendered answer). The trail mixes every kind the page names (user grants, memberships,
// group grants, user and permission changes) and twenty people making them.
//
//   filter/N   Show with a new filter (a count of what matches and the newest window):
//              0 everything, 1 a user, 2 a group, 3 a permission, 4 who made it
//   move/N     0 Older and Newer near the newest, 1 Oldest and Newest (the deepest window),
//              2 Newer and Older next to the oldest window: the window alone, no count,
//              found from the window before; 3 the deepest window and the newest in turn
//              by offset, as after a change (OFFSET steps over the entries before it)
//
// Target: each at most 20 ms.
//
//   build/release/bench/bench_security_history --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/BigSecurityForm.h"

namespace {

using bench::TBig;

// The form, switched once to its History page.
TBig& Big() {
  static TBig& b = []() -> TBig& {
    TBig& big = bench::Big();
    big.Form->tabPermissions->SetActivePage(big.Form->tabPermissions->PageCount() - 1);
    big.Session.Load();
    return big;
  }();
  return b;
}

using TClock = std::chrono::steady_clock;
double Since(TClock::time_point t0) {
  return std::chrono::duration<double>(TClock::now() - t0).count();
}

// Two names of each subject, taken in turn, so that every Show counts anew (the groups: one
// named in memberships, one in group grants).
void BM_History_Filter(benchmark::State& state) {
  TBig& b = Big();
  struct TFilter {
    THistorySubject Subject;
    const char* Names[2];
  } const filters[] = {
      {THistorySubject::All, {"", ""}},
      {THistorySubject::User, {"user04321", "user00007"}},
      {THistorySubject::Group, {"group00126", "group00457"}},
      {THistorySubject::Permission, {"perm00100", "perm00200"}},
      {THistorySubject::Who, {"admin07", "admin13"}},
  };
  const TFilter& f = filters[state.range(0)];
  THistoryPage& h = b.History();
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Everything twice over would be no change: a filter between makes it one.
    if (f.Subject == THistorySubject::All) {
      h.SetFilter(THistorySubject::Who, "admin00");
      b.Click(h.btHistoryShow);
    }
    h.SetFilter(f.Subject, f.Names[i++ % 2]);
    state.ResumeTiming();
    const auto t0 = TClock::now();
    b.Click(h.btHistoryShow);
    state.SetIterationTime(Since(t0));
  }
  state.counters["total"] = static_cast<double>(h.Total());
  state.counters["entries"] = static_cast<double>(h.Entries().size());
}
BENCHMARK(BM_History_Filter)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_History_Move(benchmark::State& state) {
  TBig& b = Big();
  THistoryPage& h = b.History();
  h.SetFilter(THistorySubject::All, "");
  b.Click(h.btHistoryShow);
  b.Click(h.btHistoryNewest);
  TIWButton* there = nullptr;
  TIWButton* back = nullptr;
  switch (state.range(0)) {
    case 0:
      there = h.btHistoryOlder, back = h.btHistoryNewer;
      break;
    case 1:
      there = h.btHistoryOldest, back = h.btHistoryNewest;
      break;
    case 3:
      break;
    default:
      b.Click(h.btHistoryOldest);
      there = h.btHistoryNewer, back = h.btHistoryOlder;
      break;
  }
  int64_t deepest = 0;
  int i = 0;
  for (auto _ : state) {
    if (state.range(0) == 3) {
      // Show with the same filter changes nothing: the answer brings the window set here.
      h.SetOffset(i++ % 2 == 0 ? bench::kAudit - THistoryPage::kWindow : 0);
      const auto t0 = TClock::now();
      b.Click(h.btHistoryShow);
      state.SetIterationTime(Since(t0));
      deepest = std::max(deepest, h.Offset());
      continue;
    }
    const auto t0 = TClock::now();
    b.Click(i++ % 2 == 0 ? there : back);
    state.SetIterationTime(Since(t0));
    deepest = std::max(deepest, h.Offset());
  }
  state.counters["total"] = static_cast<double>(h.Total());
  state.counters["deepest_offset"] = static_cast<double>(deepest);
}
BENCHMARK(BM_History_Move)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
