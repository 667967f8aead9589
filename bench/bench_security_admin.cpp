// The security form's administrator aids on the big data set (10,001 users, 1,000 groups,
// 524 permissions, 100,000 user grants, 20,000 group grants, 30,000 memberships, and 100,000
// audit entries), over a shared store as the demo runs it, every aid on (account status
// included): server time of a
// user highlight (its permissions and why), a permission highlight (its ~1,300 holders and
// why), a grant with its status line, confirmations and History page brought up to date, and
// a History filter (target: each at most 20 ms), and a keystroke in the Users find box.
//
//   build/release/bench/bench_security_admin --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/BigSecurityForm.h"
#include "package/security/EffectivePermissionsPanel.h"

namespace {

using bench::Big;
using bench::TBig;

using TClock = std::chrono::steady_clock;
double Since(TClock::time_point t0) {
  return std::chrono::duration<double>(TClock::now() - t0).count();
}

// Alternating between two users, so that every click has a new answer to work out.
void BM_Admin_UserHighlight(benchmark::State& state) {
  TBig& b = Big();
  TIWTreeViewItem* users[] = {b.Top(b.Form->tvUsers, "user04321"),
                              b.Top(b.Form->tvUsers, "user07777")};
  int i = 0;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    b.Session.ClickItem(b.Form->tvUsers->HTMLName(), *users[i++ % 2]);
    state.SetIterationTime(Since(t0));
  }
  state.counters["permissions"] =
      static_cast<double>(b.Form->EffectivePermissions().tvUserAccess->Items().Count());
}
BENCHMARK(BM_Admin_UserHighlight)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Admin_PermissionHighlight(benchmark::State& state) {
  TBig& b = Big();
  TIWTreeViewItem* perms[] = {b.Top(b.Form->tvPermissions, "perm00100"),
                              b.Top(b.Form->tvPermissions, "perm00200")};
  int i = 0;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    b.Session.ClickItem(b.Form->tvPermissions->HTMLName(), *perms[i++ % 2]);
    state.SetIterationTime(Since(t0));
  }
  state.counters["holders"] =
      static_cast<double>(b.Form->EffectivePermissions().tvPermissionHolders->Items().Count());
}
BENCHMARK(BM_Admin_PermissionHighlight)->Unit(benchmark::kMillisecond)->UseManualTime();

// A grant and its revocation: each command's answer with the status line, the panels, the
// confirmations and the History page (a COUNT and the newest 200 of 100,000 entries).
void BM_Admin_GrantAndRevoke(benchmark::State& state) {
  TBig& b = Big();
  b.Session.ClickItem(b.Form->tvUsers->HTMLName(), *b.Top(b.Form->tvUsers, "user04321"));
  b.Session.ClickItem(b.Form->tvPermissions->HTMLName(),
                      *b.Top(b.Form->tvPermissions, "perm00001"));
  double worst = 0;
  for (auto _ : state) {
    auto t0 = TClock::now();
    b.Session.Click(b.Form->btAddPermisson->HTMLName());
    const double grant = Since(t0);
    TIWTreeViewItem* user = b.Top(b.Form->tvUsers, "user04321");
    TIWTreeViewItem* grantItem = nullptr;
    for (int c = 0; c < user->ChildCount(); ++c)
      if (SecItemName(*user->Child(c)) == "perm00001") grantItem = user->Child(c);
    state.PauseTiming();
    b.Session.ClickItem(b.Form->tvUsers->HTMLName(), *grantItem);
    state.ResumeTiming();
    t0 = TClock::now();
    b.Session.Click(b.Form->btRemovePermission->HTMLName());
    const double revoke = Since(t0);
    worst = std::max(worst, std::max(grant, revoke));
    state.SetIterationTime((grant + revoke) / 2);
    state.PauseTiming();
    b.Session.ClickItem(b.Form->tvUsers->HTMLName(), *user);
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_Admin_GrantAndRevoke)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Admin_HistoryFilter(benchmark::State& state) {
  TBig& b = Big();
  const char* names[] = {"user04321", "user00007"};
  int i = 0;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    b.Form->History().SetFilter(THistorySubject::User, names[i++ % 2]);
    b.Session.Click(b.Form->History().btHistoryShow->HTMLName());
    state.SetIterationTime(Since(t0));
  }
  state.counters["entries"] = static_cast<double>(b.Form->History().Entries().size());
}
BENCHMARK(BM_Admin_HistoryFilter)->Unit(benchmark::kMillisecond)->UseManualTime();

// Typing a user's name into the Users find box, one keystroke an answer, then clearing it:
// the time and the largest answer of a keystroke.
void BM_Admin_FindKeystroke(benchmark::State& state) {
  TBig& b = Big();
  const std::string box = b.Form->fdUsers->Box()->HTMLName();
  const std::string typed = "user0432";
  size_t most = 0;
  int shown = 0;
  std::size_t k = 0;
  for (auto _ : state) {
    // Each keystroke adds a letter; after the whole name, the box is emptied.
    const std::string text = k < typed.size() ? typed.substr(0, k + 1) : std::string();
    k = (k + 1) % (typed.size() + 1);
    const auto t0 = TClock::now();
    const size_t bytes = b.Session.KeyUp(box, text).Body.size();
    state.SetIterationTime(Since(t0));
    most = std::max(most, bytes);
    if (text == typed) shown = b.Form->tvUsers->ShownTopCount();
  }
  state.counters["answer_bytes_max"] = static_cast<double>(most);
  state.counters["shown_for_full_name"] = shown;
}
BENCHMARK(BM_Admin_FindKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime();

// Execute and the first page on the big data set, every aid on and off: what the aids add.
void BM_Admin_FirstRender(benchmark::State& state) {
  TBig& b = Big();
  const bool aids = state.range(0) != 0;
  TzamIWSecurityDlg dlg(nullptr);
  dlg.SetSecurityManager(&b.Db->Manager());
  dlg.SetShowFindBoxes(true);
  dlg.SetShowEffectivePermissions(aids);
  dlg.SetShowCommandFeedback(aids);
  dlg.SetNamedConfirmations(aids);
  dlg.SetShowHistory(aids);
  dlg.SetShowAccountStatus(aids);
  size_t bytes = 0;
  for (auto _ : state) {
    auto session = std::make_unique<TIWTestSession>([] { return CreateIWForm<TIWAppForm>(); });
    const auto t0 = TClock::now();
    dlg.Execute();
    bytes = session->Load().Body.size();
    state.SetIterationTime(Since(t0));
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Admin_FirstRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
