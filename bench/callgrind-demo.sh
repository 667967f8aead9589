# Sourced by the callgrind benchmarks: the demo under callgrind on the big data set, with
# instrumentation off until the caller switches it on around what it counts, and the report
# of what was counted.
#
#   callgrind_demo_start NAME   builds the data set, starts the demo; sets here, tmp, port, pid
#   callgrind_report NAME N WHAT DETAIL   prints instructions per WHAT (N of them); sets files
#   callgrind_top [FLAGS] FILES...        the entries with the most instructions
#
# Reads BUILD (the build folder), SCALE, TOP and KEEP from the caller's environment.

callgrind_demo_start() {
  local name=$1
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local build=${BUILD:-$here/build/release}
  demo=$build/apps/demo
  [[ -x $demo ]] || { echo "missing $demo: build the demo first" >&2; exit 2; }
  for c in valgrind callgrind_control callgrind_annotate node python3; do
    command -v $c >/dev/null || { echo "$c is not installed" >&2; exit 2; }
  done
  tmp=$(mktemp -d)
  pid=""
  trap 'callgrind_demo_stop' EXIT
  trap 'exit 1' INT TERM

  head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$tmp/password"
  ZAM_DEMO=$demo "$here/bench/data/make-big.sh" --out "$tmp/big.db" --scale "${SCALE:-1}" \
    --password-file "$tmp/password" >/dev/null
  port=$(python3 -c 'import random, socket
while True:
    s = socket.socket(); p = random.randint(40000, 60000)
    try: s.bind(("127.0.0.1", p)); print(p); break
    except OSError: pass
    finally: s.close()')

  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$tmp/$name.out" \
    "$demo" --port "$port" --db "$tmp/big.db" --new-sessions-per-address 0 \
    --connections-per-address 0 >"$tmp/demo.log" 2>&1 </dev/null &
  pid=$!
  for _ in $(seq 1200); do
    grep -q "http://127.0.0.1:$port/" "$tmp/demo.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "http://127.0.0.1:$port/" "$tmp/demo.log" ||
    { cat "$tmp/demo.log" >&2; echo "the demo did not start" >&2; exit 1; }
}

callgrind_demo_stop() {
  if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}

# The top entries of callgrind_annotate's listing (extra flags first).
callgrind_top() {
  callgrind_annotate "$@" 2>/dev/null | awk -v top="${TOP:-25}" '
    /^-+$/ {dash++; next}
    dash >= 3 && NF && n < top {print; n++}' | sed 's/ \[[^]]*\]$//' | cut -c1-170
}

callgrind_report() {
  local name=$1 count=$2 what=$3 detail=$4
  callgrind_control -d "$pid" >/dev/null 2>&1
  sleep 0.5
  # The dump holds what was counted; the file callgrind writes at exit is still empty now.
  files=()
  for f in "$tmp/$name".out*; do [[ -s $f ]] && files+=("$f"); done
  if [[ -n ${KEEP:-} ]]; then mkdir -p "$KEEP" && cp "${files[@]}" "$KEEP/"; fi
  local total
  total=$(cat "${files[@]}" | awk '/^(summary|totals):/{s+=$2} END{print s}')
  echo "instructions per $what: $((total / count)) ($detail)"
}
