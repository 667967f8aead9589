# Sourced by the scripts that load the demo on the big data set: a temporary folder, the big
# database in it, the demo started on it pinned to SERVER_CPUS, and what starts and stops
# them. Sets $tmp, $pids, $demo; the caller sets $here (the checkout) and $build first.
#   SERVER_CPUS=1-4 LOAD_CPUS=5-8 (taskset lists: the servers on one set, the load on another)
server_cpus=${SERVER_CPUS:-1-4}
load_cpus=${LOAD_CPUS:-5-8}
demo=$build/apps/demo
[[ -x $demo ]] || { echo "missing $demo: build the demo first" >&2; exit 2; }
for c in taskset node python3 sqlite3; do
  command -v $c >/dev/null || { echo "$c is not installed" >&2; exit 2; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zam-bench.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The number of CPUs in a taskset list such as "1-4,9".
cpu_count() {
  python3 -c 'import sys
n = 0
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    n += int(b or a) - int(a) + 1
print(n)' "$1"
}

# A free port among the high ones, so as not to meet anybody's usual ones.
free_port() {
  python3 -c 'import random, socket
while True:
    s = socket.socket(); p = random.randint(40000, 60000)
    try: s.bind(("127.0.0.1", p)); print(p); break
    except OSError: pass
    finally: s.close()'
}

# make_big: the big data set in $tmp/big.db, admin's password in $tmp/password.
make_big() {
  head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$tmp/password"
  ZAM_DEMO=$demo "$here/bench/data/make-big.sh" --out "$tmp/big.db" --scale "${SCALE:-1}" \
    --password-file "$tmp/password"
}

# start_demo LOG [ARGS...]: the demo on $tmp/big.db, pinned to SERVER_CPUS; sets $demo_port
# and $demo_pid once it listens. Every session comes from 127.0.0.1: the per-address limits
# are lifted.
start_demo() {
  local log=$1; shift
  demo_port=$(free_port)
  taskset -c "$server_cpus" "$demo" --port "$demo_port" --db "$tmp/big.db" \
    --new-sessions-per-address 0 --connections-per-address 0 "$@" >"$log" 2>&1 </dev/null &
  demo_pid=$!
  pids+=($demo_pid)
  for _ in $(seq 600); do
    grep -q "http://127.0.0.1:$demo_port/" "$log" && return 0
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$log" >&2
  echo "the demo did not start" >&2
  exit 1
}

# wrk_run OUT URL [ARGS...]: wrk on LOAD_CPUS; its requests/s on stdout. Fails when an answer
# was not a 200 or a socket failed.
wrk_run() {
  local out=$1 url=$2; shift 2
  taskset -c "$load_cpus" wrk --latency --timeout 30s -t"$wrk_threads" -c"$connections" -d"${duration}s" "$@" "$url" >"$out"
  if grep -q 'Non-2xx\|Socket errors' "$out"; then
    echo "not every answer was a 200:" >&2; cat "$out" >&2; exit 1
  fi
  awk '/^Requests\/sec:/{print $2}' "$out"
}

# wrk_latency OUT: wrk's 50% latency line, e.g. "1.23ms".
wrk_latency() { awk '$1 == "50%" {print $2}' "$1"; }

# need_perf: perf for PERF=FILE, installed with apt-get when missing (Debian's linux-perf; it
# serves profiling only, so scripts/setup leaves it out).
need_perf() {
  command -v perf >/dev/null && return 0
  echo "installing Debian's linux-perf for PERF=" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q linux-perf >&2
}
