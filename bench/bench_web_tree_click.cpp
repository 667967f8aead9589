// A click in a tree of 100,000 items: the server time of the whole request (session lookup,
// CSRF check, values, handler, render step, answer) and the size of the answer, which must
// not carry the tree; the page of that tree all expanded and all collapsed, and the answer to
// opening one collapsed branch. Run: build/release/bench/bench_web_tree_click
#include <benchmark/benchmark.h>

#include "platform/web/ServerController.h"
#include "platform/web/TestSession.h"
#include "platform/web/Web.h"

namespace {

// 10,000 groups of 9 items each plus the groups: 100,000 items, every group expanded unless
// gCollapsed; a click highlights an item the way the package's forms do (colour and caption
// of the old and the new item).
bool gCollapsed = false;

class TBigTreeForm : public TIWAppForm {
 public:
  explicit TBigTreeForm(TComponent* owner) : TIWAppForm(owner) {
    tvTree = new TIWTreeView(this);  // owned by the form
    tvTree->SetName("tvTree");
    btAdd = new TIWButton(this);  // owned by the form
    btAdd->SetName("btAdd");
    btAdd->SetCaption("Add");
    for (int g = 0; g < 10000; ++g) {
      TIWTreeViewItem* group = tvTree->Items().Add();
      group->SetCaption("group " + std::to_string(g));
      group->SetImageFileName("/files/groups.gif");
      group->SetExpandedImageFileName("/files/groups.gif");
      group->SetLeafImageFileName("/files/groups.gif");
      group->SetExpanded(!gCollapsed);
      for (int i = 0; i < 9; ++i) {
        TIWTreeViewItem* leaf = tvTree->Items().Add(group);
        leaf->SetCaption("user" + std::to_string(g * 9 + i) + "@example.org");
        leaf->SetLeafImageFileName("/files/user.gif");
      }
    }
    tvTree->SetOnTreeItemClick([this](TObject*, TIWTreeViewItem* item) {
      if (FIndex >= 0) {
        TIWTreeViewItem* old = tvTree->Items()[FIndex];
        old->Font().SetColor(clBlue);
        old->SetCaption(HtmlEscape("plain " + std::to_string(FIndex)));
      }
      FIndex = item->Index();
      tvTree->SetSelected(item);
      tvTree->SetSelectedName(item->Name());
      item->Font().SetColor(clWhite);
      item->SetCaption("<span style=\"background-color:blue\">" +
                       HtmlEscape("chosen " + std::to_string(FIndex)) + "</span>");
    });
    SetOnRender([this](TObject*) { btAdd->SetEnabled(FIndex >= 0); });
  }
  TIWTreeView* tvTree;
  TIWButton* btAdd;
  int FIndex = -1;
};

void BM_TreeClickInProcess(benchmark::State& state) {
  TIWTestSession s([] { return CreateIWForm<TBigTreeForm>(); });
  s.Load();
  auto* form = static_cast<TBigTreeForm*>(s.ActiveForm());
  state.counters["page_bytes"] = static_cast<double>(s.Page().size());
  int i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const TIWAnswer& a = s.ClickItem("tvTree", *form->tvTree->Items()[(i++ * 7919) % 100000]);
    bytes = a.Body.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TreeClickInProcess)->Unit(benchmark::kMicrosecond);

// The whole page of that form (a page load): the server time of rendering 100,000 items.
void BM_TreePageLoad(benchmark::State& state) {
  TIWTestSession s([] { return CreateIWForm<TBigTreeForm>(); });
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = s.Load().Body.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TreePageLoad)->Unit(benchmark::kMillisecond);

// The page of the same tree with every group collapsed: the groups' rows only.
void BM_TreePageLoadCollapsed(benchmark::State& state) {
  gCollapsed = true;
  TIWTestSession s([] { return CreateIWForm<TBigTreeForm>(); });
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = s.Load().Body.size();
    benchmark::DoNotOptimize(bytes);
  }
  gCollapsed = false;
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TreePageLoadCollapsed)->Unit(benchmark::kMillisecond);

// Opening a collapsed group in that page: the light event and its answer (the group's row
// and its nine children). Each iteration opens another group.
void BM_TreeExpand(benchmark::State& state) {
  gCollapsed = true;
  TIWTestSession s([] { return CreateIWForm<TBigTreeForm>(); });
  s.Load();
  gCollapsed = false;
  auto* form = static_cast<TBigTreeForm*>(s.ActiveForm());
  int g = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (g == 10000) {
      // All open: collapse them again and start over on a fresh page.
      state.PauseTiming();
      for (int i = 0; i < 10000; ++i) form->tvTree->Items()[i * 10]->SetExpanded(false);
      s.Load();
      g = 0;
      state.ResumeTiming();
    }
    bytes = s.ExpandItem("tvTree", *form->tvTree->Items()[g++ * 10]).Body.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TreeExpand)->Unit(benchmark::kMicrosecond);

// The same click as a POST through the server's request handler (no sockets).
void BM_TreeClickRequest(benchmark::State& state) {
  TWebServerConfig config;
  TIWServer server(config, [] { return CreateIWForm<TBigTreeForm>(); });
  THttpRequest get;
  get.SetTarget("/");
  get.Headers().Add("Host", "127.0.0.1");
  get.Prepare();
  THttpResponse page;
  server.Handle(get, page);
  const std::string setCookie(page.Headers().Get("Set-Cookie"));
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  const std::string marker = "name=\"_csrf\" value=\"";
  const std::size_t at = page.Body().find(marker) + marker.size();
  const std::string csrf = page.Body().substr(at, page.Body().find('"', at) - at);
  auto* session =
      server.Sessions().Find(cookie.substr(cookie.find('=') + 1))->StateAs<TIWSessionState>();
  auto* form = static_cast<TBigTreeForm*>(session->App().ActiveForm());
  int i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const TIWTreeViewItem* item = form->tvTree->Items()[(i++ * 7919) % 100000];
    THttpRequest post;
    post.SetMethod("POST");
    post.SetTarget("/zam/event");
    post.Headers().Add("Host", "127.0.0.1");
    post.Headers().Add("Cookie", cookie);
    post.Headers().Add("Content-Type", "application/x-www-form-urlencoded");
    post.SetBody("_form=" + form->FormId() + "&_csrf=" + csrf +
                 "&_ctl=TVTREE&_kind=item&_arg=" + std::to_string(item->Id()) + "&TVTREE=");
    post.Prepare();
    THttpResponse answer;
    server.Handle(post, answer);
    bytes = answer.Body().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TreeClickRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
