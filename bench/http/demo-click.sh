#!/usr/bin/env bash
# Highlight clicks of many signed-in sessions through HTTP against the demo, beside a bare
# Boost.Beast server (bench_http_beast) answering a fixed page of the same bytes as a click's
# answer, in one run: the big data set (bench/data/make-big.sh), the demo on it pinned to
# SERVER_CPUS with its request log off, SESSIONS sessions of admin signed in one after the
# other, each with Security Settings open, then wrk on LOAD_CPUS posting highlight clicks on
# the Users tree (bench/http/sessions.lua: each connection takes the sessions in turn, each
# click of a session highlights another user), then wrk on Beast (as many threads as
# SERVER_CPUS has CPUs, on them) with the same connections, round after round. Prints the
# medians and the ratio demo / Beast.
#
# usage: bench/http/demo-click.sh [BUILD_DIR]   (default build/release; build the targets demo
#        and bench_http_beast there first, Release for real figures)
# env:   SESSIONS=64 DURATION=10 CONNECTIONS=64 WRK_THREADS=4 ROUNDS=3 SCALE=1
#        SERVER_CPUS=1-4 LOAD_CPUS=5-8 KEEP=DIR (keeps the click's answer and wrk's output)
#        PERF=FILE (records the demo with perf during the first round: cpu-clock, call
#        graphs; Debian's linux-perf, installed with apt-get when missing)
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
sessions=${SESSIONS:-64}
duration=${DURATION:-10}
connections=${CONNECTIONS:-64}
wrk_threads=${WRK_THREADS:-4}
rounds=${ROUNDS:-3}
source "$here/bench/http/demo-common.sh"
[[ -z ${PERF:-} ]] || need_perf
beast=$build/bench/bench_http_beast
[[ -x $beast ]] || { echo "missing $beast: build it first" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 2; }

make_big
start_demo "$tmp/demo.log" --no-request-log
taskset -c "$load_cpus" node "$here/bench/http/demo-session.mjs" --url "http://127.0.0.1:$demo_port" \
  --password-file "$tmp/password" --sessions "$sessions" --lines "$tmp/sessions.txt"

# The fixed page: the answer to the second of two clicks of the first session (the old user's
# row back, the new one's highlighted, its panels), as wrk gets it (no gzip: wrk asks for
# none). The first click also brings what changed since the session opened the form (the
# History page has the other sessions' sign-ins).
read -r cookie form csrf ids <"$tmp/sessions.txt"
python3 - "http://127.0.0.1:$demo_port/zam/event" "$cookie" "$form" "$csrf" "$ids" "$tmp/answer.html" <<'PY'
import sys, urllib.parse, urllib.request
url, cookie, form, csrf, ids, out = sys.argv[1:]
for item in ids.split(",")[1:3]:
  body = urllib.parse.urlencode({"_form": form, "_csrf": csrf, "_ctl": "TVUSERS", "_kind": "item",
                               "_arg": item, "TVUSERS": ""}).encode()
  req = urllib.request.Request(url, data=body, headers={
      "Cookie": cookie, "Content-Type": "application/x-www-form-urlencoded", "HX-Request": "true"})
  answer = urllib.request.urlopen(req, timeout=30)
  data = answer.read()
if answer.headers.get("Content-Encoding") or b"hx-swap-oob" not in data:
    sys.exit("the click was not answered with its changed rows, uncompressed")
open(out, "wb").write(data)
PY
server_threads=$(cpu_count "$server_cpus")
beast_log=$tmp/beast.log
taskset -c "$server_cpus" "$beast" "$tmp/answer.html" --threads "$server_threads" \
  --type "text/html; charset=utf-8" >"$beast_log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^port ' "$beast_log" && break; sleep 0.05; done
beast_port=$(awk '/^port /{print $2; exit}' "$beast_log")
[[ -n $beast_port ]] || { cat "$beast_log" >&2; exit 1; }

export ZAM_SESSIONS=$tmp/sessions.txt ZAM_WRK_THREADS=$wrk_threads ZAM_MODE=click
echo "big data set (scale ${SCALE:-1}), $sessions sessions on Security Settings, click answer $(stat -c %s "$tmp/answer.html") bytes"
echo "wrk -t$wrk_threads -c$connections -d${duration}s on CPUs $load_cpus; demo (its default threads) and Beast ($server_threads threads) on CPUs $server_cpus; $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
demo_runs=""
beast_runs=""
for r in $(seq "$rounds"); do
  perf_pid=""
  if [[ -n ${PERF:-} && $r == 1 ]]; then
    perf record -e cpu-clock -F 999 -g -p "$demo_pid" -o "$PERF" >"$tmp/perf.log" 2>&1 &
    perf_pid=$!
  fi
  rps=$(wrk_run "$tmp/demo.wrk" "http://127.0.0.1:$demo_port/" -s "$here/bench/http/sessions.lua")
  if [[ -n $perf_pid ]]; then kill -INT "$perf_pid"; wait "$perf_pid" || true; fi
  echo "  round $r  demo   $rps req/s  p50 $(wrk_latency "$tmp/demo.wrk")"; demo_runs+=" $rps"
  rps=$(wrk_run "$tmp/beast.wrk" "http://127.0.0.1:$beast_port/")
  echo "  round $r  beast  $rps req/s  p50 $(wrk_latency "$tmp/beast.wrk")"; beast_runs+=" $rps"
done
if [[ -n ${KEEP:-} ]]; then mkdir -p "$KEEP" && cp "$tmp/answer.html" "$tmp"/*.wrk "$KEEP/"; fi
python3 - "$demo_runs" "$beast_runs" <<'PY'
import statistics, sys
demo, beast = (statistics.median(map(float, a.split())) for a in sys.argv[1:])
print(f"clicks: demo {demo:.0f}/s, Beast fixed page {beast:.0f}/s: demo/Beast {demo / beast:.2f}x (median of rounds)")
PY
