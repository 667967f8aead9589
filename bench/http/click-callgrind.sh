#!/usr/bin/env bash
# Where a highlight click on Security Settings spends its instructions, counted by callgrind
# in the demo itself: the big data set (bench/data/make-big.sh), OTHERS more users signed in
# beside admin, admin on Security Settings; then CLICKS clicks on items of the Users tree
# (each highlighting another user), counted alone: instrumentation is switched on for them
# only. Prints instructions per click and the functions with the most, by their own
# instructions and with their callees.
#
# usage: bench/http/click-callgrind.sh [BUILD_DIR]   (default build/release)
# env:   CLICKS=20 OTHERS=8 SCALE=1 TOP=25 KEEP=DIR (keeps the callgrind output there)
#        ANSWER=FILE (the last click's answer, as the browser gets it uncompressed)
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
clicks=${CLICKS:-20}
others=${OTHERS:-8}
scale=${SCALE:-1}
top=${TOP:-25}
demo=$build/apps/demo
[[ -x $demo ]] || { echo "missing $demo: build the demo first" >&2; exit 2; }
for c in valgrind callgrind_control callgrind_annotate node; do
  command -v $c >/dev/null || { echo "$c is not installed" >&2; exit 2; }
done

tmp=$(mktemp -d)
pid=""
cleanup() {
  if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$tmp/password"
ZAM_DEMO=$demo "$here/bench/data/make-big.sh" --out "$tmp/big.db" --scale "$scale" \
  --password-file "$tmp/password" >/dev/null
port=$(python3 -c 'import random, socket
while True:
    s = socket.socket(); p = random.randint(40000, 60000)
    try: s.bind(("127.0.0.1", p)); print(p); break
    except OSError: pass
    finally: s.close()')

valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$tmp/click.out" \
  "$demo" --port "$port" --db "$tmp/big.db" --new-sessions-per-address 0 \
  --connections-per-address 0 >"$tmp/demo.log" 2>&1 </dev/null &
pid=$!
for _ in $(seq 1200); do
  grep -q "http://127.0.0.1:$port/" "$tmp/demo.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "http://127.0.0.1:$port/" "$tmp/demo.log" || { cat "$tmp/demo.log" >&2; echo "the demo did not start" >&2; exit 1; }

session=(node "$here/bench/http/demo-session.mjs" --url "http://127.0.0.1:$port")
"${session[@]}" --password-file "$tmp/password" --save "$tmp/session.json" --others "$others"
# The first clicks fill what a session keeps between clicks; the counted ones are the steady state.
"${session[@]}" --session "$tmp/session.json" --clicks 5 >/dev/null
callgrind_control -i on "$pid" >/dev/null 2>&1
"${session[@]}" --session "$tmp/session.json" --clicks "$clicks" ${ANSWER:+--answer-file "$ANSWER"}
callgrind_control -i off "$pid" >/dev/null 2>&1
callgrind_control -d "$pid" >/dev/null 2>&1
sleep 0.5

# The dump holds the counted clicks; the file callgrind writes at exit is still empty now.
files=()
for f in "$tmp"/click.out*; do [[ -s $f ]] && files+=("$f"); done
if [[ -n ${KEEP:-} ]]; then mkdir -p "$KEEP" && cp "${files[@]}" "$KEEP/"; fi
total=$(cat "${files[@]}" | awk '/^(summary|totals):/{s+=$2} END{print s}')
echo "instructions per click: $((total / clicks)) ($clicks clicks, $others other sessions signed in)"
callgrind_annotate "${files[@]}" 2>/dev/null | awk -v top="$top" '
  /^-+$/ {dash++; next}
  dash >= 3 && NF && n < top {print; n++}' |
  sed 's/ \[[^]]*\]$//' | cut -c1-170 | sed '1i by own instructions:'
callgrind_annotate --inclusive=yes "${files[@]}" 2>/dev/null | awk -v top="$top" '
  /^-+$/ {dash++; next}
  dash >= 3 && NF && n < top {print; n++}' |
  sed 's/ \[[^]]*\]$//' | cut -c1-170 | sed '1i with callees:'
