#!/usr/bin/env bash
# What a user gets from the demo on the big data set, through HTTP: the server's memory per
# signed-in session, per open Security Settings form and across open/close cycles, the time
# to sign in and to open the form, and what failed sign-ins cost. SQLite; 127.0.0.1 only.
#
#   bench/sessions/run.sh [--sessions 1000] [--scale 1] [--cycles 10] [--forms 10] [--failed 1000]
#                         [--concurrency 8] [--db PATH] [--max-rss-mib M]
#
#   ZAM_DEMO   the demo binary (default build/release/apps/demo; a release build for figures)
#   LOG=FILE   keeps the first run's request log (its lines give each request's server time)
#
# Two runs of the demo on one generated database (bench/data/make-big.sh): the first signs
# in the sessions and cycles the form, the second, a fresh process, takes the anonymous and
# failed sign-ins, so that each starts from an idle server. --db uses a database made
# earlier by make-big.sh (with its PATH.password), which saves building one. Prints one JSON
# line, then a summary. Stops the demo and removes its temporary folder on exit.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sessions=1000
scale=1
cycles=10
forms=10
failed=1000
concurrency=8
db=""
cap=()
while (($#)); do
  case $1 in
    --sessions) sessions=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --forms) forms=$2; shift 2 ;;
    --failed) failed=$2; shift 2 ;;
    --concurrency) concurrency=$2; shift 2 ;;
    --db) db=$2; shift 2 ;;
    --max-rss-mib) cap=(--max-rss-mib "$2"); shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
for v in sessions scale cycles forms failed concurrency; do
  [[ "${!v}" =~ ^[0-9]+$ ]] || { echo "run.sh: --$v takes a number" >&2; exit 2; }
done
export ZAM_DEMO=${ZAM_DEMO:-$root/build/release/apps/demo}
[[ -x "$ZAM_DEMO" ]] || { echo "run.sh: no demo binary at $ZAM_DEMO (set ZAM_DEMO)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zam-bench-sessions.XXXXXX")
child=""
cleanup() {
  if [[ -n "$child" ]]; then kill -TERM "$child" 2>/dev/null || true; wait "$child" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

if [[ -z "$db" ]]; then
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  (umask 077 && printf '%s\n' "$password" >"$work/admin-password")
  "$here/../data/make-big.sh" --out "$work/big.db" --scale "$scale" --password-file "$work/admin-password" >&2
  db=$work/big.db
else
  [[ -f "$db" && -f "$db.password" ]] || { echo "run.sh: --db needs PATH and PATH.password (make-big.sh)" >&2; exit 2; }
  cp "$db" "$work/big.db"  # sign-ins write (access counts): leave the given file as it was
  cp "$db.password" "$work/admin-password"
  db=$work/big.db
fi
users=$(sqlite3 "$db" "SELECT COUNT(*) FROM zam_users WHERE \"UserName\" GLOB 'u[0-9]*'")
if ((sessions >= users)); then
  # One more signs in first, to warm the store up.
  echo "run.sh: --sessions $sessions needs more than the $users generated users" >&2
  exit 2
fi

# Starts the demo on the database; sets child and url.
start_demo() {  # log
  # Every session comes from 127.0.0.1: the per-address limits are lifted.
  "$ZAM_DEMO" --port 0 --db "$db" --new-sessions-per-address 0 --connections-per-address 0 \
    >"$1" 2>&1 </dev/null &
  child=$!
  for _ in $(seq 600); do
    grep -q 'http://127\.0\.0\.1:[0-9]*/' "$1" 2>/dev/null && break
    kill -0 "$child" 2>/dev/null || break
    sleep 0.05
  done
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$1" | head -n 1 || true)
  [[ -n "$url" ]] || { cat "$1" >&2; echo "run.sh: the demo did not start" >&2; exit 1; }
}
stop_demo() {
  kill -TERM "$child"
  wait "$child" || true
  child=""
}

common=(--password-file "$work/admin-password" --concurrency "$concurrency" "${cap[@]}")

start_demo "$work/demo1.out"
node "$here/sessions.mjs" --phase signin --url "$url" --pid "$child" "${common[@]}" \
  --sessions "$sessions" --cycles "$cycles" --forms "$forms" --out "$work/signin.json"
stop_demo
[[ -n "${LOG:-}" ]] && cp "$work/demo1.out" "$LOG"

start_demo "$work/demo2.out"
node "$here/sessions.mjs" --phase failed --url "$url" --pid "$child" "${common[@]}" \
  --failed "$failed" --users "$users" --out "$work/failed.json"
stop_demo

node "$here/sessions.mjs" --report "$work/signin.json" "$work/failed.json"
