// The per-request costs of the HTTP layer apart from the network: decoding a request,
// finding its session among many, serving a registered file; and the memory of idle
// sessions (counter bytes_per_session).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "platform/web/http/Csrf.h"
#include "platform/web/http/InternalFiles.h"
#include "platform/web/http/SessionStore.h"

namespace {

// What a browser sends for an event post: a dozen header fields and a small form.
THttpRequest BrowserPost() {
  THttpRequest r;
  r.SetMethod("POST");
  r.SetTarget("/app/event?form=3");
  const std::pair<const char*, const char*> fields[] = {
      {"Host", "127.0.0.1:8080"},
      {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120 Safari/537.36"},
      {"Accept", "*/*"},
      {"Accept-Language", "en-GB,en;q=0.9"},
      {"Accept-Encoding", "gzip, deflate, br"},
      {"Content-Type", "application/x-www-form-urlencoded"},
      {"HX-Request", "true"},
      {"HX-Target", "form"},
      {"Origin", "http://127.0.0.1:8080"},
      {"Referer", "http://127.0.0.1:8080/app"},
      {"Cookie", "zamsid=AAAAAAAAAAAAAAAAAAAAAA; theme=dark"},
      {"Connection", "keep-alive"},
  };
  for (auto [n, v] : fields) r.Headers().Add(n, v);
  r.SetBody(
      "_csrf=BBBBBBBBBBBBBBBBBBBBBB&form=3&control=tvUsers&kind=click&arg=1234&edUserName=J%C3%"
      "BCrgen");
  return r;
}

void BM_PrepareBrowserPost(benchmark::State& state) {
  const THttpRequest proto = BrowserPost();
  for (auto _ : state) {
    THttpRequest r = proto;
    benchmark::DoNotOptimize(r.Prepare());
  }
}
BENCHMARK(BM_PrepareBrowserPost);

void BM_SessionFindAndCheck(benchmark::State& state) {
  TWebSessionConfig config;
  config.MaxSessions = static_cast<std::size_t>(state.range(0)) + 1;
  TWebSessionStore store(config);
  std::vector<std::string> ids;
  for (int64_t i = 0; i < state.range(0); ++i) ids.push_back(store.Create()->Id());
  THttpRequest r = BrowserPost();
  r.Prepare();
  std::size_t i = 0;
  for (auto _ : state) {
    auto s = store.Find(ids[i++ % ids.size()]);
    benchmark::DoNotOptimize(RequestAllowed(*s, r));
  }
}
BENCHMARK(BM_SessionFindAndCheck)->Arg(100)->Arg(10000)->Arg(100000);

constexpr std::string_view kIcon(
    "GIF89a\x10\x00\x10\x00\xf7\x00\x00"
    "0123456789012345678901234567890123456789012345678901234567890123456789",
    82);
constexpr TResourceEntry kTable[] = {{"BENCH_ICON", kIcon}};

void BM_InternalFilesServe(benchmark::State& state) {
  TIWServerInternalFiles files;
  files.AddResources(kTable);
  for (int i = 0; i < 50; ++i) files.Add("bench_icon", "/files/other" + std::to_string(i) + ".gif");
  files.Add("bench_icon", "/files/user.gif");
  THttpRequest r;
  r.SetTarget("/files/user.gif");
  r.Prepare();
  for (auto _ : state) {
    THttpResponse res;
    benchmark::DoNotOptimize(files.Serve(r, res));
  }
}
BENCHMARK(BM_InternalFilesServe);

void BM_RegisterAgain(benchmark::State& state) {
  TIWServerInternalFiles files;
  files.AddResources(kTable);
  files.Add("bench_icon", "/files/user.gif");
  for (auto _ : state) files.Add("BENCH_ICON", "/files/user.gif");
}
BENCHMARK(BM_RegisterAgain);

void BM_IdleSessionMemory(benchmark::State& state) {
  constexpr int kSessions = 10000;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    TWebSessionStore store;
    for (int i = 0; i < kSessions; ++i) store.Create();
    const std::size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_session"] = double(after - before) / kSessions;
  }
}
BENCHMARK(BM_IdleSessionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
