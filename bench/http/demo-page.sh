#!/usr/bin/env bash
# Security Settings pages per second: many signed-in sessions, each with the security form
# open, load its page again (GET /, as a reload in the browser does), beside Django's admin
# user list (/admin/auth/user/, its first page of 100 users) on the same data, in one run.
# The big data set (bench/data/make-big.sh) goes to the demo, pinned to SERVER_CPUS with its
# request log off, and, through bench/django/load.py, into the auth tables of a stock Django
# project (bench/django: DEBUG off, the default middleware, SQLite) served by gunicorn, sync
# workers (2 x CPUs + 1, the count gunicorn's documentation advises), pinned to the same CPUs.
# SESSIONS sessions of admin on each side; wrk on LOAD_CPUS (bench/http/sessions.lua, the
# connections taking the sessions in turn), round after round. Prints the medians and the ratio.
#
# usage: bench/http/demo-page.sh [BUILD_DIR]   (default build/release; Release for figures)
# env:   SESSIONS=64 DURATION=10 CONNECTIONS=64 WRK_THREADS=4 ROUNDS=3 SCALE=1
#        SERVER_CPUS=1-4 LOAD_CPUS=5-8 GUNICORN_WORKERS (default 2 x CPUs + 1)
# Django and gunicorn are Debian's python3-django and gunicorn: installed with apt-get here
# when missing (they are for this benchmark only, so scripts/setup does not install them).
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
sessions=${SESSIONS:-64}
duration=${DURATION:-10}
connections=${CONNECTIONS:-64}
wrk_threads=${WRK_THREADS:-4}
rounds=${ROUNDS:-3}
source "$here/bench/http/demo-common.sh"
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 2; }
if ! /usr/bin/python3 -c 'import django' 2>/dev/null || ! command -v gunicorn >/dev/null; then
  echo "installing Debian's python3-django and gunicorn for this benchmark" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q python3-django gunicorn >&2
fi
server_threads=$(cpu_count "$server_cpus")
workers=${GUNICORN_WORKERS:-$((2 * server_threads + 1))}

make_big
start_demo "$tmp/demo.log" --no-request-log
taskset -c "$load_cpus" node "$here/bench/http/demo-session.mjs" --url "http://127.0.0.1:$demo_port" \
  --password-file "$tmp/password" --sessions "$sessions" --lines "$tmp/demo-sessions.txt"

# The sessions' auth hashes are keyed with the secret: the loader and the server share it.
export ZBENCH_SECRET=$(head -c 24 /dev/urandom | base64)
(cd "$here/bench/django" && ZBENCH_DB=$tmp/django.db /usr/bin/python3 load.py "$tmp/big.db" \
  "$(cat "$tmp/password")" "$sessions" "$tmp/django-sessions.txt")
django_port=$(free_port)
(cd "$here/bench/django" && ZBENCH_DB=$tmp/django.db exec taskset -c "$server_cpus" gunicorn --workers "$workers" --bind "127.0.0.1:$django_port" \
  --log-level warning zbench.wsgi) >"$tmp/gunicorn.log" 2>&1 &
pids+=($!)

# Each side's page, once, through one of its sessions: a 200 with what it is to show.
page() {  # URL COOKIE OUT
  python3 - "$@" <<'PY'
import sys, urllib.request
url, cookie, out = sys.argv[1:]
for _ in range(100):
    try:
        answer = urllib.request.urlopen(urllib.request.Request(url, headers={"Cookie": cookie}), timeout=30)
        break
    except OSError:
        import time; time.sleep(0.1)
else:
    sys.exit(f"{url} did not answer")
data = answer.read()
if answer.headers.get("Content-Encoding"):
    sys.exit(f"{url} answered compressed")
open(out, "wb").write(data)
PY
}
page "http://127.0.0.1:$demo_port/" "$(head -n 1 "$tmp/demo-sessions.txt" | cut -d' ' -f1)" "$tmp/demo.html"
grep -q 'id="TVUSERS"' "$tmp/demo.html" || { echo "the demo's page is not Security Settings" >&2; exit 1; }
page "http://127.0.0.1:$django_port/admin/auth/user/" "$(head -n 1 "$tmp/django-sessions.txt" | cut -d' ' -f1)" "$tmp/django.html"
grep -q '10001 users' "$tmp/django.html" || { echo "Django's page is not the user list of 10,001 users" >&2; exit 1; }

export ZAM_WRK_THREADS=$wrk_threads ZAM_MODE=page
echo "big data set (scale ${SCALE:-1}), $sessions sessions each side; demo page $(stat -c %s "$tmp/demo.html") bytes, Django's $(stat -c %s "$tmp/django.html") bytes"
echo "wrk -t$wrk_threads -c$connections -d${duration}s on CPUs $load_cpus; demo (its default threads) and gunicorn ($workers sync workers) on CPUs $server_cpus; $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
demo_runs=""
django_runs=""
for r in $(seq "$rounds"); do
  rps=$(ZAM_SESSIONS=$tmp/demo-sessions.txt ZAM_PATH=/ \
    wrk_run "$tmp/demo.wrk" "http://127.0.0.1:$demo_port/" -s "$here/bench/http/sessions.lua")
  echo "  round $r  demo    $rps pages/s  p50 $(wrk_latency "$tmp/demo.wrk")"; demo_runs+=" $rps"
  rps=$(ZAM_SESSIONS=$tmp/django-sessions.txt ZAM_PATH=/admin/auth/user/ \
    wrk_run "$tmp/django.wrk" "http://127.0.0.1:$django_port/" -s "$here/bench/http/sessions.lua")
  echo "  round $r  django  $rps pages/s  p50 $(wrk_latency "$tmp/django.wrk")"; django_runs+=" $rps"
done
python3 - "$demo_runs" "$django_runs" <<'PY'
import statistics, sys
demo, django = (statistics.median(map(float, a.split())) for a in sys.argv[1:])
print(f"pages: demo {demo:.0f}/s, Django admin {django:.0f}/s: demo/Django {demo / django:.1f}x (median of rounds)")
PY
