// The security form at the size of a large access-control database: 10,000 users, 1,000
// groups, 500 permissions, 100,000 user grants, 20,000 group grants, 30,000 memberships.
//
//   bench_security [--benchmark_filter=...]
//
// Tree builders: the fast builders into plain models at full size, and the per-record scans
// beside them at a tenth of the size (at full size a scan reads 10^9 grant records). The form:
// its first render (Execute and the first page), the tree building alone, a highlight click
// (time and answer size), Remove User on a user with ten grants, a switch to another tab page
// (the first event after it), the users tree as the browser jumps about it, and the opening
// of a group with 10,000 members. Wall times on a shared
// machine are noisy: quote medians, or count instructions with valgrind --tool=callgrind.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/SecurityDatabase.h"
#include "package/security/SecurityTrees.h"
#include "package/security/TreeViewSink.h"
#include "package/security/detail/ScanRefresh.h"
#include "package/security/uIWSecDlg.h"
#include "package/security/uIWSecDlgForm.h"
#include "platform/web/TestSession.h"
#include "tests/package/security/GeneratedTables.h"

namespace {

const TTableShape kFull{10000, 1000, 500, 100000, 20000, 30000, 42, false};
const TTableShape kTenth{1000, 100, 50, 10000, 2000, 3000, 42, false};

const TGeneratedTables& Tables(const TTableShape& shape) {
  static std::unique_ptr<TGeneratedTables> full, tenth;
  auto& slot = shape.Users == kFull.Users ? full : tenth;
  if (!slot) slot = std::make_unique<TGeneratedTables>(shape);
  return *slot;
}

template <class Users, class Groups, class Perms, class Members>
void BuildAll(benchmark::State& state, const TTableShape& shape, Users users, Groups groups,
              Perms perms, Members members) {
  const TGeneratedTables& db = Tables(shape);
  const TSecTreeSource src = db.Source();
  size_t items = 0;
  for (auto _ : state) {
    TSecTreeModel u("tvUsers"), um("tvUserMembers"), g("tvGroups"), gm("tvGroupMembers"),
        p("tvPermissions"), pg("tvPermGroups");
    users(src, u, um);
    groups(src, g, gm);
    perms(src, p, pg);
    members(src, gm, um);
    items = u.Count() + um.Count() + g.Count() + gm.Count() + p.Count() + pg.Count();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(items);
}

void BM_FastBuilders_Full(benchmark::State& state) {
  BuildAll(state, kFull, RefreshUserTrees, RefreshGroupTrees, RefreshPermissionTrees,
           RefreshMembershipTree);
}
BENCHMARK(BM_FastBuilders_Full)->Unit(benchmark::kMillisecond);

void BM_FastBuilders_Tenth(benchmark::State& state) {
  BuildAll(state, kTenth, RefreshUserTrees, RefreshGroupTrees, RefreshPermissionTrees,
           RefreshMembershipTree);
}
BENCHMARK(BM_FastBuilders_Tenth)->Unit(benchmark::kMillisecond);

void BM_ScanBuilders_Tenth(benchmark::State& state) {
  BuildAll(state, kTenth, detail::ScanUserTrees, detail::ScanGroupTrees,
           detail::ScanPermissionTrees, detail::ScanMembershipTree);
}
BENCHMARK(BM_ScanBuilders_Tenth)->Unit(benchmark::kMillisecond)->Iterations(1);

// The core's own tables at full size, filled by SQL in one transaction.
// bigGroup: one more group, "group-all", with every user in it.
struct TFullDatabase {
  explicit TFullDatabase(bool bigGroup = false) {
    Connection = new TSqliteConnection(Root.get());
    Connection->SetDatabaseName(":memory:");
    Db = new TzamSecurityDatabase(Root.get(), *Connection);
    Dlg = new TzamIWSecurityDlg(Root.get());
    Dlg->SetSecurityManager(&Db->Manager());
    char a[32], b[32];
    Connection->Transaction([&] {
      for (int i = 0; i < kFull.Users; ++i) {
        snprintf(a, sizeof a, "user%05d", i);
        Connection->ExecSQL("INSERT INTO zam_users (UserName, FullName) VALUES (?, ?)",
                            {std::string(a), std::string("Full Name")});
      }
      for (int i = 0; i < kFull.Groups; ++i) {
        snprintf(a, sizeof a, "group%05d", i);
        Connection->ExecSQL("INSERT INTO zam_groups (GroupName) VALUES (?)", {std::string(a)});
      }
      for (int i = 0; i < kFull.Permissions; ++i) {
        snprintf(a, sizeof a, "perm%05d", i);
        Connection->ExecSQL("INSERT INTO zam_permissions (PermissionName) VALUES (?)",
                            {std::string(a)});
      }
      auto pairs = [&](const char* sql, const char* sa, const char* sb, int count, int subjects,
                       int objects) {
        for (int k = 0; k < count; ++k) {
          const int s = k % subjects, o = (k / subjects * 7919 + s * 31) % objects;
          snprintf(a, sizeof a, "%s%05d", sa, s);
          snprintf(b, sizeof b, "%s%05d", sb, o);
          Connection->ExecSQL(sql, {std::string(a), std::string(b)});
        }
      };
      pairs("INSERT INTO zam_user_permissions VALUES (?, ?)", "user", "perm", kFull.UserGrants,
            kFull.Users, kFull.Permissions);
      pairs("INSERT INTO zam_group_permissions VALUES (?, ?)", "group", "perm", kFull.GroupGrants,
            kFull.Groups, kFull.Permissions);
      pairs("INSERT INTO zam_group_members VALUES (?, ?)", "user", "group", kFull.Memberships,
            kFull.Users, kFull.Groups);
      if (bigGroup) {
        Connection->ExecSQL("INSERT INTO zam_groups (GroupName) VALUES (?)",
                            {std::string("group-all")});
        for (int i = 0; i < kFull.Users; ++i) {
          snprintf(a, sizeof a, "user%05d", i);
          Connection->ExecSQL("INSERT INTO zam_group_members VALUES (?, ?)",
                              {std::string(a), std::string("group-all")});
        }
      }
    });
    for (TDataSet* d : std::initializer_list<TDataSet*>{&Db->Users(), &Db->UserPermissions(),
                                                        &Db->Groups(), &Db->GroupPermissions(),
                                                        &Db->GroupMembers(), &Db->Permissions()})
      d->Refresh();
  }
  std::unique_ptr<TComponent> Root = std::make_unique<TComponent>(nullptr);
  TSqliteConnection* Connection;
  TzamSecurityDatabase* Db;
  TzamIWSecurityDlg* Dlg;
};

TFullDatabase& Full() {
  static TFullDatabase db;
  return db;
}

TFullDatabase& FullWithBigGroup() {
  static TFullDatabase db(true);
  return db;
}

using TClock = std::chrono::steady_clock;
double Seconds(TClock::time_point since) {
  return std::chrono::duration<double>(TClock::now() - since).count();
}

// A top-level item by name. Looking makes no other row the tree keeps as a key, which would
// change what the benchmarks measure.
TIWTreeViewItem* FindItem(TIWTreeView* tree, const std::string& name) {
  return FindSecTopItem(*tree, name);
}

// Execute and the first page: the trees are built and the whole page rendered.
void BM_FirstRender(benchmark::State& state) {
  TFullDatabase& db = Full();
  size_t pageBytes = 0;
  double heapBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<TIWTestSession>([] { return CreateIWForm<TIWAppForm>(); });
    const size_t heapBefore = mallinfo2().uordblks;
    state.ResumeTiming();
    const auto t0 = TClock::now();
    db.Dlg->Execute();
    pageBytes = session->Load().Body.size();
    state.SetIterationTime(Seconds(t0));
    state.PauseTiming();
    // What the open form keeps: heap in use, not the pages malloc holds on to.
    heapBytes = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore);
    session.reset();
    state.ResumeTiming();
  }
  state.counters["page_bytes"] = static_cast<double>(pageBytes);
  state.counters["form_heap_bytes"] = heapBytes;
}
BENCHMARK(BM_FirstRender)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Opens and closes of the form in one session (the argument: how many), with every aid the
// demo turns on: the heap in use after the last close, against the first, per cycle.
void BM_OpenCloseCycles(benchmark::State& state) {
  const int kCycles = static_cast<int>(state.range(0));
  TFullDatabase& db = Full();
  double growth = 0;
  // Every aid the demo turns on.
  db.Dlg->SetShowFindBoxes(true);
  db.Dlg->SetShowEffectivePermissions(true);
  db.Dlg->SetShowCommandFeedback(true);
  db.Dlg->SetNamedConfirmations(true);
  db.Dlg->SetShowHistory(true);
  db.Dlg->SetLiveUpdates(true);
  db.Dlg->SetShowAccountStatus(true);
  for (auto _ : state) {
    TIWTestSession session([] { return CreateIWForm<TIWAppForm>(); });
    size_t afterFirst = 0, afterLast = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      db.Dlg->Execute();
      session.Load();
      auto* form = dynamic_cast<TIWSecDlgForm*>(session.ActiveForm());
      session.Click(form->btClose->HTMLName());
      session.Load();
      malloc_trim(0);
      (cycle == 0 ? afterFirst : afterLast) = mallinfo2().uordblks;
    }
    growth = (static_cast<double>(afterLast) - static_cast<double>(afterFirst)) / (kCycles - 1);
  }
  for (TzamIWSecurityDlg* dlg : {db.Dlg}) {
    dlg->SetShowFindBoxes(false);
    dlg->SetShowEffectivePermissions(false);
    dlg->SetShowCommandFeedback(false);
    dlg->SetNamedConfirmations(false);
    dlg->SetShowHistory(false);
    dlg->SetLiveUpdates(false);
    dlg->SetShowAccountStatus(false);
  }
  state.counters["heap_growth_per_cycle_bytes"] = growth;
}
BENCHMARK(BM_OpenCloseCycles)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first render's tree building alone (no page): the part this package controls.
void BM_FirstRenderTreesOnly(benchmark::State& state) {
  TFullDatabase& db = Full();
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<TIWTestSession>([] { return CreateIWForm<TIWAppForm>(); });
    db.Dlg->Execute();
    auto* form = dynamic_cast<TIWSecDlgForm*>(session->ActiveForm());
    state.ResumeTiming();
    const auto t0 = TClock::now();
    form->IWAppFormRender(form);
    state.SetIterationTime(Seconds(t0));
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstRenderTreesOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A click that moves the highlight in the users tree: its answer and server time.
void BM_HighlightClick(benchmark::State& state) {
  TFullDatabase& db = Full();
  TIWTestSession session([] { return CreateIWForm<TIWAppForm>(); });
  db.Dlg->Execute();
  session.Load();
  auto* form = dynamic_cast<TIWSecDlgForm*>(session.ActiveForm());
  TIWTreeViewItem* a = FindItem(form->tvUsers, "user00100");
  TIWTreeViewItem* b = FindItem(form->tvUsers, "user09000");
  size_t answerBytes = 0;
  bool flip = false;
  for (auto _ : state) {
    answerBytes =
        session.ClickItem(form->tvUsers->HTMLName(), *((flip = !flip) ? a : b)).Body.size();
  }
  state.counters["answer_bytes"] = static_cast<double>(answerBytes);
}
BENCHMARK(BM_HighlightClick)->Unit(benchmark::kMicrosecond);

// Remove User on a user with ten grants: the grants shown, the record, the users trees
// rebuilt, and the answer. The user is put back between iterations, untimed.
void BM_RemoveUser(benchmark::State& state) {
  TFullDatabase& db = Full();
  TIWTestSession session([] { return CreateIWForm<TIWAppForm>(); });
  db.Dlg->Execute();
  session.Load();
  auto* form = dynamic_cast<TIWSecDlgForm*>(session.ActiveForm());
  TzamSecurityManager& sm = db.Db->Manager();
  size_t answerBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string name = "user04242";
    std::vector<std::string> grants;
    if (TIWTreeViewItem* u = FindItem(form->tvUsers, name))
      for (int i = 0; i < u->ChildCount(); ++i) grants.push_back(SecItemName(*u->Child(i)));
    session.ClickItem(form->tvUsers->HTMLName(), *FindItem(form->tvUsers, name));
    state.ResumeTiming();
    const auto t0 = TClock::now();
    answerBytes = session.Click(form->btRemove->HTMLName()).Body.size();
    state.SetIterationTime(Seconds(t0));
    state.PauseTiming();
    if (!form->ErrorMessage().empty()) state.SkipWithError(form->ErrorMessage().c_str());
    db.Db->AddUser(name, "");
    for (const std::string& g : grants) sm.UserBindary()->UserPermissions()->AddAccess(name, g);
    form->RefreshUsers();
    session.Load();
    state.ResumeTiming();
  }
  state.counters["answer_bytes"] = static_cast<double>(answerBytes);
}
BENCHMARK(BM_RemoveUser)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A switch of tab page happens in the browser; the first event after it carries the page
// chosen. Here that event is a highlight in the tree of the page shown, going round the
// three pages; the answer carries that page's changes only.
void BM_TabSwitch(benchmark::State& state) {
  TFullDatabase& db = Full();
  TIWTestSession session([] { return CreateIWForm<TIWAppForm>(); });
  db.Dlg->Execute();
  session.Load();
  auto* form = dynamic_cast<TIWSecDlgForm*>(session.ActiveForm());
  struct TPage {
    TIWTreeView* Tree;
    TIWTreeViewItem* Item;
  } pages[] = {{form->tvUsers, FindItem(form->tvUsers, "user00050")},
               {form->tvGroups, FindItem(form->tvGroups, "group00050")},
               {form->tvGroupMembers, FindItem(form->tvGroupMembers, "group00050")}};
  size_t maxBytes = 0;
  int page = 0;
  for (auto _ : state) {
    page = (page + 1) % 3;
    session.SetValue(form->tabPermissions->HTMLName(), std::to_string(page));
    maxBytes = std::max(
        maxBytes, session.ClickItem(pages[page].Tree->HTMLName(), *pages[page].Item).Body.size());
  }
  state.counters["answer_bytes_max"] = static_cast<double>(maxBytes);
}
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMicrosecond);

// The users tree (10,001 rows with their grants) as the browser jumps about it, on a fresh
// form each time (untimed): End (the last 100 rows), a scroll into the middle of the block
// before them (200 rows) and a highlight far down among rows never sent. Time: the three
// answers together.
void BM_UsersJumps(benchmark::State& state) {
  TFullDatabase& db = Full();
  size_t endBytes = 0, scrollBytes = 0, highlightBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<TIWTestSession>([] { return CreateIWForm<TIWAppForm>(); });
    db.Dlg->Execute();
    session->Load();
    auto* form = dynamic_cast<TIWSecDlgForm*>(session->ActiveForm());
    const std::string tree = form->tvUsers->HTMLName();
    const int total = form->tvUsers->ShownTopCount();
    TIWTreeViewItem* far = FindItem(form->tvUsers, "user08000");
    state.ResumeTiming();
    const auto t0 = TClock::now();
    endBytes = session->MoreRows(tree, total - 100, total).Body.size();
    scrollBytes = session->MoreRows(tree, 5000, 5200).Body.size();
    highlightBytes = session->ClickItem(tree, *far).Body.size();
    state.SetIterationTime(Seconds(t0));
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
  state.counters["end_bytes"] = static_cast<double>(endBytes);
  state.counters["scroll_bytes"] = static_cast<double>(scrollBytes);
  state.counters["highlight_bytes"] = static_cast<double>(highlightBytes);
}
BENCHMARK(BM_UsersJumps)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Opening "group-all" (10,000 members) in the group members tree: the browser has the group's
// row, not its members, and the answer brings every one of them. A fresh form each time
// (untimed): the members, once sent, stay in the page.
void BM_OpenBigGroup(benchmark::State& state) {
  TFullDatabase& db = FullWithBigGroup();
  size_t answerBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<TIWTestSession>([] { return CreateIWForm<TIWAppForm>(); });
    db.Dlg->Execute();
    session->Load();
    auto* form = dynamic_cast<TIWSecDlgForm*>(session->ActiveForm());
    TIWTreeView* tree = form->tvGroupMembers;
    TIWTreeViewItem* group = FindItem(tree, "group-all");
    if (!group) {
      state.SkipWithError("no group-all");
      break;
    }
    session->MoreRows(tree->HTMLName(), 0, tree->TopCount());  // its row in the page
    state.ResumeTiming();
    const auto t0 = TClock::now();
    answerBytes = session->ExpandItem(tree->HTMLName(), *group).Body.size();
    state.SetIterationTime(Seconds(t0));
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
  state.counters["answer_bytes"] = static_cast<double>(answerBytes);
}
BENCHMARK(BM_OpenBigGroup)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
