#!/usr/bin/env bash
# An icon from the demo itself against nginx serving the same bytes, in one run: the demo
# as it ships (its own database in a temporary folder, its default threads, gzip on; all of
# wrk's connections come from 127.0.0.1, so the per-address connection share is lifted), admin
# signed in and Security Settings opened once so that the icons under /files/ are
# registered, then wrk on /files/user.gif of each, round after round.
#
# usage: bench/http/static.sh [BUILD_DIR]   (default build/release; build the demo there
#        first, Release for real figures)
# env:   DURATION=5 CONNECTIONS=64 WRK_THREADS=2 ROUNDS=3
#        NGINX_WORKERS (default: the cores, as the demo runs one event loop per core)
set -euo pipefail
source "$(dirname "$0")/nginx-static.sh"

here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
duration=${DURATION:-5}
connections=${CONNECTIONS:-64}
wrk_threads=${WRK_THREADS:-2}
rounds=${ROUNDS:-3}
workers=${NGINX_WORKERS:-$(nproc)}
demo=$build/apps/demo
[[ -x $demo ]] || { echo "missing $demo: build the demo first" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 2; }
command -v node >/dev/null || { echo "node is not installed" >&2; exit 2; }
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A free port among the high ones, so as not to meet anybody's usual ones.
free_port() {
  python3 -c 'import random, socket
while True:
    s = socket.socket(); p = random.randint(40000, 60000)
    try: s.bind(("127.0.0.1", p)); print(p); break
    except OSError: pass
    finally: s.close()'
}
# fetch URL: the body on stdout; fails unless the answer is 200.
fetch() {
  python3 -c 'import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1], timeout=5).read())' "$1"
}

head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$tmp/password"
demo_port=$(free_port)
ZAM_ADMIN_PASSWORD=$(cat "$tmp/password") ZAM_SAMPLE_PASSWORD=$(cat "$tmp/password") \
  "$demo" --port "$demo_port" --db "$tmp/demo.db" --connections-per-address 0 \
  >"$tmp/demo.log" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 600); do
  grep -q "http://127.0.0.1:$demo_port/" "$tmp/demo.log" && break
  sleep 0.05
done
grep -q "http://127.0.0.1:$demo_port/" "$tmp/demo.log" || { cat "$tmp/demo.log" >&2; echo "the demo did not start" >&2; exit 1; }
node "$here/bench/http/demo-session.mjs" --url "http://127.0.0.1:$demo_port" \
  --password-file "$tmp/password" --save "$tmp/session.json" >/dev/null

mkdir -p "$tmp/www/files"
fetch "http://127.0.0.1:$demo_port/files/user.gif" >"$tmp/www/files/user.gif"
chmod a+X "$tmp"; chmod -R a+rX "$tmp/www"
nginx_port=$(free_port)
nginx_static_conf "$tmp/nginx.conf" "$nginx_port" "$workers"
"$nginx_bin" -p "$tmp" -c "$tmp/nginx.conf" -e "$tmp/nginx-error.log" &
pids+=($!)
for _ in $(seq 100); do
  fetch "http://127.0.0.1:$nginx_port/files/user.gif" >"$tmp/nginx.gif" 2>/dev/null && break
  sleep 0.05
done
cmp -s "$tmp/nginx.gif" "$tmp/www/files/user.gif" || { echo "nginx served other bytes" >&2; exit 1; }

measure() {
  wrk -t"$wrk_threads" -c"$connections" -d"${duration}s" "http://127.0.0.1:$1/files/user.gif" >"$tmp/wrk.out"
  if grep -q 'Non-2xx\|Socket errors' "$tmp/wrk.out"; then
    echo "not every answer was a 200:" >&2; cat "$tmp/wrk.out" >&2; exit 1
  fi
  awk '/^Requests\/sec:/{print $2}' "$tmp/wrk.out"
}

echo "icon /files/user.gif ($(stat -c %s "$tmp/www/files/user.gif") bytes), wrk -t$wrk_threads -c$connections -d${duration}s, demo with its default threads, nginx $workers workers, $(nproc) cores"
demo_runs=""
nginx_runs=""
for r in $(seq "$rounds"); do
  rps=$(measure "$nginx_port"); echo "  round $r  nginx  $rps req/s"; nginx_runs+=" $rps"
  rps=$(measure "$demo_port"); echo "  round $r  demo   $rps req/s"; demo_runs+=" $rps"
done
# Medians over the rounds: the machine is shared, one round can be unlucky.
python3 - "$nginx_runs" "$demo_runs" <<'EOF'
import statistics, sys
nginx, demo = (statistics.median(map(float, a.split())) for a in sys.argv[1:])
print(f"nginx {nginx:.0f} req/s, demo {demo:.0f} req/s: demo/nginx {demo / nginx:.2f} (median of rounds)")
EOF
