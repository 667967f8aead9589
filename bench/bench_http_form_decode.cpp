// Percent and form (application/x-www-form-urlencoded) decoding, as every event post pays for
// it: the server's own decoder (detail::PercentDecode) against Boost.URL's, on an event body
// of a few hundred bytes and on long values. Each decodes the body the way the request does:
// split at '&' and '=', decode name and value, check both are UTF-8. bench/README.md has the
// figures, and why the server keeps its own.
//
//   build/release/bench/bench_http_form_decode --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//   bench/http/decode-callgrind.sh     (instructions per body, which load does not blur)

#include <benchmark/benchmark.h>

#include <boost/url/encoding_opts.hpp>
#include <boost/url/pct_string_view.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/web/http/detail/HttpText.h"

namespace {

// The server's own loop: one pass, escapes checked as they come.
std::optional<std::string> Server(std::string_view s, bool plusIsSpace) {
  return detail::PercentDecode(s, plusIsSpace);
}

// Boost.URL straight: validate the escapes, then decode into a string of the decoded size.
std::optional<std::string> BoostUrl(std::string_view s, bool plusIsSpace) {
  auto pct = boost::urls::make_pct_string_view(s);
  if (!pct) return std::nullopt;
  boost::urls::encoding_opts opt;
  opt.space_as_plus = plusIsSpace;
  return pct->decode(opt);
}

using TDecoder = std::optional<std::string> (*)(std::string_view, bool);

// What ParseUrlEncoded does with a body, the decoder aside; returns the decoded bytes.
std::size_t DecodeForm(std::string_view text, TDecoder decode) {
  std::size_t bytes = 0;
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view part = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    auto name = decode(part.substr(0, eq), true);
    auto value =
        decode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), true);
    if (!name || !value || !detail::IsValidUtf8(*name) || !detail::IsValidUtf8(*value)) return 0;
    bytes += name->size() + value->size();
  }
  return bytes;
}

// An event post of a form with a few edits, a combo box and a check box, as the page's
// script sends it: the CSRF token, form id, control, kind and argument, then every value.
const std::string kEventBody =
    "_csrf=q3T0bX9vKp2LmN8sRw4YzA&_form=F3&_ctl=BTNSAVE&_kind=click&_arg=&"
    "EDUSERNAME=j.m%C3%BCller&EDFULLNAME=J%C3%BCrgen+M%C3%BCller&"
    "EDEMAIL=juergen.mueller%40example.com&EDPHONE=%2B49+30+1234567&"
    "CBDEPARTMENT=Accounts+%26+Finance&CHKACTIVE=on&"
    "MEMONOTE=Signs+off+invoices+over+10%2C000+%E2%82%AC%3B+back+on+Monday.&"
    "EDSEARCH=&GRIDUSERS_ROW=17&TABPAGES=2";

// A long value: a memo pasted in, mostly letters and spaces with some punctuation and
// non-ASCII text, which the browser escapes byte by byte.
std::string LongValueBody(std::size_t bytes) {
  const std::string_view piece =
      "The+quarterly+report+%E2%80%93+draft+3%2C+see+%C2%A7+4.2+%28K%C3%B6ln+office%29.%0D%0A";
  std::string body = "_csrf=q3T0bX9vKp2LmN8sRw4YzA&_form=F3&_ctl=MEMONOTE&_kind=change&MEMONOTE=";
  while (body.size() < bytes) body.append(piece);
  return body;
}

void Run(benchmark::State& state, const std::string& body, TDecoder decode) {
  if (DecodeForm(body, decode) == 0) state.SkipWithError("the body did not decode");
  for (auto _ : state) benchmark::DoNotOptimize(DecodeForm(body, decode));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_EventBody_Server(benchmark::State& state) {
  Run(state, kEventBody, Server);
}
void BM_EventBody_BoostUrl(benchmark::State& state) {
  Run(state, kEventBody, BoostUrl);
}
BENCHMARK(BM_EventBody_Server);
BENCHMARK(BM_EventBody_BoostUrl);

void BM_LongValue_Server(benchmark::State& state) {
  Run(state, LongValueBody(static_cast<std::size_t>(state.range(0))), Server);
}
void BM_LongValue_BoostUrl(benchmark::State& state) {
  Run(state, LongValueBody(static_cast<std::size_t>(state.range(0))), BoostUrl);
}
BENCHMARK(BM_LongValue_Server)->Arg(4 << 10)->Arg(256 << 10);
BENCHMARK(BM_LongValue_BoostUrl)->Arg(4 << 10)->Arg(256 << 10);

}  // namespace

BENCHMARK_MAIN();
