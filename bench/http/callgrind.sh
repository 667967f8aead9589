#!/usr/bin/env bash
# Instructions per icon request, counted by callgrind (user space only), for our server, the
# bare Beast server and nginx, each on one thread. Unlike requests/s this does not move
# with the load of a shared machine.
#
# usage: bench/http/callgrind.sh [BUILD_DIR]   (default build/release)
# env:   DURATION=4 CONNECTIONS=4
set -euo pipefail
source "$(dirname "$0")/nginx-static.sh"

here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
duration=${DURATION:-4}
connections=${CONNECTIONS:-4}
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# fetch URL: the body on stdout; fails unless the answer is 200.
fetch() {
  python3 -c 'import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1], timeout=5).read())' "$1"
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

mkdir -p "$tmp/www/files"
"$build/bench/bench_http_server" --threads 1 --write-gif "$tmp/www/files/user.gif" >/dev/null &
p=$!; sleep 0.3; kill $p; wait $p 2>/dev/null || true
chmod -R a+rX "$tmp"

# count NAME PORT CMD...: starts CMD under callgrind, zeroes the counters once it answers,
# runs wrk, dumps, and prints instructions per request.
count() {
  local name=$1 port=$2; shift 2
  valgrind --tool=callgrind --callgrind-out-file="$tmp/$name.out" "$@" >"$tmp/$name.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  for _ in $(seq 200); do
    fetch "http://127.0.0.1:$port/files/user.gif" >/dev/null 2>&1 && break
    sleep 0.1
  done
  callgrind_control -z "$pid" >/dev/null 2>&1
  local requests
  requests=$(wrk -t1 -c"$connections" -d"${duration}s" "http://127.0.0.1:$port/files/user.gif" |
    awk '/requests in/{print $1}')
  callgrind_control -d "$pid" >/dev/null 2>&1
  sleep 0.5
  local instructions
  instructions=$(cat "$tmp/$name.out".* | awk '/^summary:/{s+=$2} END{print s}')
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$name $((instructions / requests))"
}

ours_port=$(free_port)
beast_port=$(free_port)
nginx_port=$(free_port)
nginx_static_conf "$tmp/nginx.conf" "$nginx_port" 1 1024 "master_process off;"

{
  count ours "$ours_port" "$build/bench/bench_http_server" --threads 1 --port "$ours_port"
  count beast "$beast_port" "$build/bench/bench_http_beast" "$tmp/www/files/user.gif" \
    --threads 1 --port "$beast_port"
  count nginx "$nginx_port" "$nginx_bin" -p "$tmp" -c "$tmp/nginx.conf" -e "$tmp/nginx-error.log"
} >"$tmp/counts"

python3 - "$tmp/counts" <<'EOF'
import sys
counts = dict(line.split() for line in open(sys.argv[1]))
counts = {k: int(v) for k, v in counts.items()}
print(f"{'server':<8}{'instr/request':>15}{'vs nginx':>10}{'vs beast':>10}")
for name in ("nginx", "beast", "ours"):
    v = counts[name]
    print(f"{name:<8}{v:>15}{v / counts['nginx']:>10.2f}{v / counts['beast']:>10.2f}")
EOF
