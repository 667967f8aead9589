#!/usr/bin/env bash
# Instructions per form body decoded, counted by callgrind in bench_http_form_decode: each
# benchmark of it is run under callgrind, and the instructions of DecodeForm (callees
# included) are divided by its calls. Unlike the time, the count does not move with the
# load of a shared machine.
#
# usage: bench/http/decode-callgrind.sh [BUILD_DIR]   (default build/release)
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
bench=$build/bench/bench_http_form_decode
[[ -x $bench ]] || { echo "missing $bench: build bench_http_form_decode first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "needs valgrind" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

names=$("$bench" --benchmark_list_tests)
for name in $names; do
  out=$tmp/callgrind.out
  valgrind --tool=callgrind --compress-strings=no --compress-pos=no --callgrind-out-file="$out" \
    "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.05 >/dev/null 2>&1
  # A call's record: cfn= the callee, calls=N, then its position and inclusive cost.
  awk -v name="$name" '
    /^cfn=/ { hit = index($0, "DecodeForm") > 0; next }
    hit && /^calls=/ { split(substr($0, 7), c, " "); calls += c[1]; want = 1; next }
    want { cost += $2; want = 0; hit = 0 }
    END { printf "%-32s %10d instructions per body (%d bodies)\n", name, cost / calls, calls }
  ' "$out"
done
