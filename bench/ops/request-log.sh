#!/usr/bin/env bash
# What the request log costs: the demo answering GET /healthz (the cheapest answer it has,
# so the log's share is the largest it can be) driven by wrk, with the log off, written to
# /dev/null, and written to a file, in ROUNDS interleaved rounds; prints requests per second
# and wrk's latency percentiles for each.
#
# usage: bench/ops/request-log.sh [DEMO]     (default build/release/apps/demo)
# env:   DURATION=5 CONNECTIONS=64 WRK_THREADS=2 ROUNDS=3 FORMAT=plain
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
demo=${1:-$here/build/release/apps/demo}
duration=${DURATION:-5}
connections=${CONNECTIONS:-64}
wrk_threads=${WRK_THREADS:-2}
rounds=${ROUNDS:-3}
format=${FORMAT:-plain}
[[ -x $demo ]] || { echo "no demo at $demo: build it first" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 2; }

tmp=$(mktemp -d)
pid=""
cleanup() {
  [[ -n "$pid" ]] && { kill -TERM "$pid" 2>/dev/null; kill -INT "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; } || true
  rm -rf "$tmp"
}
trap cleanup EXIT

run() {  # name, where stdout goes, extra flags
  local name=$1 out=$2
  shift 2
  ZAM_ADMIN_PASSWORD='bench-Root-Pa55-x' "$demo" --port 0 --db "$tmp/demo.db" \
    --connections-per-address 0 --drain-timeout 0 "$@" >"$out" 2>"$tmp/err" &
  pid=$!
  local url=""
  for _ in $(seq 200); do
    url=$(grep -ao 'http://127\.0\.0\.1:[0-9]*/' "$out" "$tmp/err" 2>/dev/null | head -n 1 | sed 's/^[^:]*://' || true)
    [[ -n "$url" ]] && break
    sleep 0.05
  done
  # /dev/null keeps no text to find the address in: ask the process itself.
  if [[ -z "$url" ]]; then
    local port
    port=$(ss -ltnpH 2>/dev/null | grep "pid=$pid," | grep -o '127\.0\.0\.1:[0-9]*' | head -n 1)
    url="http://$port/"
  fi
  local result
  result=$(wrk -t "$wrk_threads" -c "$connections" -d "${duration}s" --latency "${url}healthz")
  printf '%-9s %10s req/s  p50 %-8s p99 %s\n' "$name" \
    "$(awk '/Requests\/sec/ {print $2}' <<<"$result")" \
    "$(awk '$1 == "50%" {print $2}' <<<"$result")" "$(awk '$1 == "99%" {print $2}' <<<"$result")"
  kill -TERM "$pid"
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

for r in $(seq "$rounds"); do
  echo "round $r"
  run "off" "$tmp/out-off" --no-request-log
  run "devnull" /dev/null --log-format "$format"
  run "file" "$tmp/out-file" --log-format "$format"
done
