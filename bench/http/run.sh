#!/usr/bin/env bash
# Icon requests per second, side by side in one run on loopback:
#   ours   bench_http_server: THttpServer + gInternalFiles serving /files/user.gif
#   beast  bench_http_beast:  a bare Boost.Beast server answering the same bytes
#   nginx  nginx serving the same file from a temporary root
# and, in the same rounds, an event round trip:
#   click  bench_web_roundtrip: TIWServer with one session's form holding a tree of ITEMS
#          items; wrk posts tree clicks (bench/http/click.lua) to /zam/event, each one
#          highlighting another item (all connections share the session, so its requests
#          run one at a time, as one user's would)
# each driven by wrk for DURATION seconds, one after the other.
#
# usage: bench/http/run.sh [BUILD_DIR]    (default build/release; build the targets
#        bench_http_server, bench_http_beast and bench_web_roundtrip there first, Release
#        for real figures)
# env:   DURATION=5 CONNECTIONS=64 WRK_THREADS=1 SERVER_THREADS=1 ROUNDS=3
#        HANDLER_THREADS=0 (ours: >0 runs the handler on a pool of that many threads)
#        ITEMS=100000 CLICK_HANDLER_THREADS=0 (click: 0 = TIWServer's default pool)
set -euo pipefail
source "$(dirname "$0")/nginx-static.sh"

here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
duration=${DURATION:-5}
connections=${CONNECTIONS:-64}
wrk_threads=${WRK_THREADS:-1}
server_threads=${SERVER_THREADS:-1}
rounds=${ROUNDS:-3}
handler_threads=${HANDLER_THREADS:-0}
items=${ITEMS:-100000}
click_handler_threads=${CLICK_HANDLER_THREADS:-0}

for bin in bench_http_server bench_http_beast bench_web_roundtrip; do
  [[ -x $build/bench/$bin ]] || { echo "missing $build/bench/$bin: build it first" >&2; exit 2; }
done
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 2; }
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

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

# Starts a server that prints "port N"; sets $port.
start_reporting() {
  local log=$1; shift
  "$@" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 600); do
    port=$(awk '/^port /{print $2; exit}' "$log")
    [[ -n $port ]] && return 0
    sleep 0.05
  done
  echo "server did not start: $*" >&2; cat "$log" >&2; exit 1
}

mkdir -p "$tmp/www/files"
start_reporting "$tmp/ours.log" "$build/bench/bench_http_server" --threads "$server_threads" \
  --handler-threads "$handler_threads" \
  --write-gif "$tmp/www/files/user.gif"
ours_port=$port
start_reporting "$tmp/beast.log" "$build/bench/bench_http_beast" "$tmp/www/files/user.gif" \
  --threads "$server_threads"
beast_port=$port
# The tree server prints its port before the session's page is made: wait for the rest.
start_reporting "$tmp/click.log" "$build/bench/bench_web_roundtrip" --threads "$server_threads" \
  --handler-threads "$click_handler_threads" --items "$items"
click_port=$port
for _ in $(seq 600); do
  grep -q '^page_bytes ' "$tmp/click.log" && break
  sleep 0.05
done
field() { awk -v k="$1" '$1 == k {print $2; exit}' "$tmp/click.log"; }
export ZAM_COOKIE=$(field cookie) ZAM_CSRF=$(field csrf) ZAM_FORM=$(field form)
export ZAM_FIRST=$(field first) ZAM_LAST=$(field last)
[[ -n $ZAM_CSRF && -n $ZAM_LAST ]] || { echo "tree server gave no session" >&2; cat "$tmp/click.log" >&2; exit 1; }

nginx_port=$(free_port)
chmod -R a+rX "$tmp"
nginx_static_conf "$tmp/nginx.conf" "$nginx_port" "$server_threads"
"$nginx_bin" -p "$tmp" -c "$tmp/nginx.conf" -e "$tmp/nginx-error.log" &
pids+=($!)
for _ in $(seq 100); do
  fetch "http://127.0.0.1:$nginx_port/files/user.gif" >/dev/null 2>&1 && break
  sleep 0.05
done

# Every server must answer the same bytes before its speed means anything.
for name_port in "ours:$ours_port" "beast:$beast_port" "nginx:$nginx_port"; do
  name=${name_port%%:*}; p=${name_port##*:}
  fetch "http://127.0.0.1:$p/files/user.gif" >"$tmp/$name.gif"
  cmp -s "$tmp/$name.gif" "$tmp/www/files/user.gif" || { echo "$name served other bytes" >&2; exit 1; }
done

# post_click ID: the answer to a click on item ID (fails unless 200 and out-of-band swaps).
post_click() {
  python3 - "http://127.0.0.1:$click_port/zam/event" "$1" <<'EOF'
import os, sys, urllib.parse, urllib.request
body = urllib.parse.urlencode({"_form": os.environ["ZAM_FORM"], "_csrf": os.environ["ZAM_CSRF"],
                               "_ctl": "TVTREE", "_kind": "item", "_arg": sys.argv[2],
                               "TVTREE": ""}).encode()
req = urllib.request.Request(sys.argv[1], data=body, headers={
    "Cookie": os.environ["ZAM_COOKIE"], "Content-Type": "application/x-www-form-urlencoded"})
answer = urllib.request.urlopen(req, timeout=30).read()
if b"hx-swap-oob" not in answer or b"TVTREE-c" in answer:
    sys.exit("the click was not answered with its changed rows only")
sys.stdout.buffer.write(answer)
EOF
}
# The second click is the steady state: the old item's row back, the new one's row.
post_click "$ZAM_FIRST" >/dev/null
post_click "$ZAM_LAST" >"$tmp/click.answer"
click_bytes=$(stat -c %s "$tmp/click.answer")

measure() {
  wrk -t"$wrk_threads" -c"$connections" -d"${duration}s" "http://127.0.0.1:$1/files/user.gif" |
    awk '/^Requests\/sec:/{print $2}'
}

measure_click() {
  wrk -t"$wrk_threads" -c"$connections" -d"${duration}s" -s "$here/bench/http/click.lua" \
    "http://127.0.0.1:$click_port/" >"$tmp/click.wrk"
  if grep -q 'Non-2xx' "$tmp/click.wrk"; then
    echo "some clicks were not answered 200:" >&2; cat "$tmp/click.wrk" >&2; exit 1
  fi
  awk '/^Requests\/sec:/{print $2}' "$tmp/click.wrk"
}

echo "icon /files/user.gif ($(stat -c %s "$tmp/www/files/user.gif") bytes), wrk -t$wrk_threads -c$connections -d${duration}s, server threads $server_threads, our handler threads $handler_threads, $(nproc) cores"
echo "click: tree of $items items, answer $click_bytes bytes, handler threads ${click_handler_threads/#0/default}"
declare -A runs
for r in $(seq "$rounds"); do
  for name_port in "nginx:$nginx_port" "beast:$beast_port" "ours:$ours_port"; do
    name=${name_port%%:*}; p=${name_port##*:}
    rps=$(measure "$p")
    echo "  round $r  $name  $rps req/s"
    runs[$name]="${runs[$name]:-} $rps"
  done
  rps=$(measure_click)
  echo "  round $r  click  $rps req/s"
  runs[click]="${runs[click]:-} $rps"
done
# Medians over the rounds: the machine is shared, one round can be unlucky.
python3 - "${runs[nginx]}" "${runs[beast]}" "${runs[ours]}" "${runs[click]}" <<'EOF'
import statistics, sys
nginx, beast, ours, click = (statistics.median(map(float, a.split())) for a in sys.argv[1:])
print(f"{'server':<8}{'req/s':>12}{'vs nginx':>10}{'vs beast':>10}{'vs ours':>10}   (median of rounds)")
for name, v in (("nginx", nginx), ("beast", beast), ("ours", ours), ("click", click)):
    print(f"{name:<8}{v:>12.0f}{v / nginx:>10.2f}{v / beast:>10.2f}{v / ours:>10.2f}")
EOF
