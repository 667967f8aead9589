#!/usr/bin/env bash
# The load run: SESSIONS administrator sessions clicking and granting for SECONDS, first on
# PostgreSQL behind nginx (deploy/start-local) with one instance and then with two (each part
# on a fresh cluster, so the ratio two/one is measured in the same run), then on one instance
# on SQLite. Everything on 127.0.0.1; each part stops by itself and leaves nothing behind.
# After each PostgreSQL part the most connections the demo held at once is printed.
#
#   bench/multi/run.sh [--sessions 200] [--seconds 60] [--only pg|sqlite] [--instances "1 2"]
#
#   ZAM_DEMO   the demo binary (default build/release/apps/demo; a release build for figures)
#
# Prints one JSON line per part (see bench/multi/load.mjs), prefixed by its name.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sessions=200
seconds=60
only=""
instances="1 2"
while (($#)); do
  case $1 in
    --sessions) sessions=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --instances) instances=$2; shift 2 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
export ZAM_DEMO=${ZAM_DEMO:-$root/build/release/apps/demo}
# Every session comes from 127.0.0.1 (through nginx): the per-address limit on new sessions
# is lifted for the instances.
export ZAM_DEMO_ARGS="--new-sessions-per-address 0 --connections-per-address 0"
work=$(mktemp -d "${TMPDIR:-/tmp}/zam-bench-multi.XXXXXX")
child=""
cleanup() {
  if [[ -n "$child" ]]; then kill -TERM "$child" 2>/dev/null || true; wait "$child" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
printf '%s\n' "$password" >"$work/admin-password"
chmod 600 "$work/admin-password"
export ZAM_ADMIN_PASSWORD=$password

# For each session: an administrator to sign in as (the demo's admin's password hash, member
# of Administrators) and a user to grant to.
users_sql() {
  for i in $(seq "$sessions"); do
    echo "INSERT INTO zam_users (\"UserName\", \"Password\") SELECT 'badmin$i', \"Password\" FROM zam_users WHERE \"UserName\" = 'admin';"
    echo "INSERT INTO zam_group_members (\"UserName\", \"GroupName\") VALUES ('badmin$i', 'Administrators');"
    echo "INSERT INTO zam_users (\"UserName\") VALUES ('load$i');"
  done
}

wait_for() {  # file pattern
  for _ in $(seq 600); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    [[ -n "$child" ]] && ! kill -0 "$child" 2>/dev/null && break
    sleep 0.05
  done
  cat "$1" >&2
  return 1
}

if [[ "$only" != sqlite ]]; then
  for n in $instances; do
    [[ "$n" =~ ^[1-9]$ ]] || { echo "run.sh: --instances takes numbers from 1 to 9" >&2; exit 2; }
    "$root/deploy/start-local" --instances "$n" --max-connections $((sessions + 100)) >"$work/pg.out" 2>&1 &
    child=$!
    wait_for "$work/pg.out" '^ZAM_READY=1'
    url=$(sed -n 's/^ZAM_URL=//p' "$work/pg.out")
    pguri=$(sed -n 's/^ZAM_PG_URI=//p' "$work/pg.out")
    export PGPASSWORD=$(head -n 1 "$(sed -n 's/^ZAM_PG_PASSFILE=//p' "$work/pg.out")")
    psql -q -v ON_ERROR_STOP=1 "$pguri" -f <(users_sql) >/dev/null
    # The demo's connections, sampled while the load runs.
    (
      most=0
      while sleep 1; do
        c=$(psql -At "$pguri" -c "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'zam'" 2>/dev/null || echo 0)
        ((c > most)) && most=$c && echo "$most" >"$work/most-connections"
      done
    ) &
    sampler=$!
    label="postgresql-$n-instance"; ((n > 1)) && label+="s"
    echo "$label $(node "$here/load.mjs" --url "$url" --password-file "$work/admin-password" \
      --sessions "$sessions" --seconds "$seconds")"
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    echo "$label-most-connections $(cat "$work/most-connections" 2>/dev/null || echo 0)"
    rm -f "$work/most-connections"
    unset PGPASSWORD
    kill -TERM "$child"
    wait "$child" || true
    child=""
  done
fi

if [[ "$only" != pg ]]; then
  "$ZAM_DEMO" --port 0 --db "$work/sqlite/demo.db" $ZAM_DEMO_ARGS >"$work/sqlite.out" 2>&1 </dev/null &
  child=$!
  wait_for "$work/sqlite.out" 'http://127\.0\.0\.1:[0-9]*/'
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/sqlite.out" | head -n 1)
  users_sql | sqlite3 "$work/sqlite/demo.db"
  echo "sqlite-1-instance $(node "$here/load.mjs" --url "$url" --password-file "$work/admin-password" \
    --sessions "$sessions" --seconds "$seconds")"
  kill -TERM "$child"
  wait "$child" || true
  child=""
fi
