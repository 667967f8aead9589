#!/usr/bin/env bash
# Instructions of a grant on Security Settings, counted by callgrind in the demo itself: the
# big data set (bench/data/make-big.sh), SESSIONS sessions one after another, each GRANTS
# grants (bench/sessions/first-grant.mjs, which switches the instrumentation on around each
# grant's request only). Prints instructions per grant and the functions with the most,
# with their callees.
#
# usage: bench/sessions/grant-callgrind.sh [BUILD_DIR]   (default build/release)
# env:   SESSIONS=4 GRANTS=4 SCALE=1 TOP=25 KEEP=DIR (keeps the callgrind output there)
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
sessions=${SESSIONS:-4}
grants=${GRANTS:-4}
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

valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$tmp/grant.out" \
  "$demo" --port "$port" --db "$tmp/big.db" --new-sessions-per-address 0 \
  --connections-per-address 0 >"$tmp/demo.log" 2>&1 </dev/null &
pid=$!
for _ in $(seq 1200); do
  grep -q "http://127.0.0.1:$port/" "$tmp/demo.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "http://127.0.0.1:$port/" "$tmp/demo.log" || { cat "$tmp/demo.log" >&2; echo "the demo did not start" >&2; exit 1; }

node "$here/bench/sessions/first-grant.mjs" --url "http://127.0.0.1:$port" \
  --password-file "$tmp/password" --sessions "$sessions" --grants "$grants" \
  --out "$tmp/grants.jsonl" --callgrind "$pid"
callgrind_control -d "$pid" >/dev/null 2>&1
sleep 0.5

files=()
for f in "$tmp"/grant.out*; do [[ -s $f ]] && files+=("$f"); done
if [[ -n ${KEEP:-} ]]; then mkdir -p "$KEEP" && cp "${files[@]}" "$KEEP/"; fi
total=$(cat "${files[@]}" | awk '/^(summary|totals):/{s+=$2} END{print s}')
n=$((sessions * grants))
echo "instructions per grant: $((total / n)) ($sessions sessions x $grants grants)"
callgrind_annotate --inclusive=yes "${files[@]}" 2>/dev/null | awk -v top="$top" '
  /^-+$/ {dash++; next}
  dash >= 3 && NF && n < top {print; n++}' |
  sed 's/ \[[^]]*\]$//' | cut -c1-170 | sed '1i with callees:'
