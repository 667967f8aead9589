#!/usr/bin/env bash
# The load run: SESSIONS administrator sessions clicking and granting for SECONDS, first on
# PostgreSQL behind nginx (deploy/start-local) with one instance and then with two (each part
# on a fresh cluster, so the ratio two/one is measured in the same run), then on one instance
# on SQLite. Everything on 127.0.0.1; each part stops by itself and leaves nothing behind.
# After each PostgreSQL part the most connections the demo held at once is printed.
#
#   bench/multi/run.sh [--sessions 200] [--seconds 60] [--only pg|sqlite] [--instances "1 2"]
#                      [--big] [--rounds 1] [--failed 0]
#
#   --big      on the big data set (bench/data/make-big.sh, 10,001 users; bench/multi/load-big.sh
#              copies it into PostgreSQL) instead of the demo's few rows
#   --rounds   the parts again, as many times, then the medians of requests per second and
#              of the ratio of each instance count to one instance
#   --failed   after each PostgreSQL part's load, that many failed sign-ins through nginx, with
#              the most connections the demo held meanwhile
#
#   ZAM_DEMO   the demo binary (default build/release/apps/demo; a release build for figures)
#   INSTANCE_CPUS  one CPU list per instance, for taskset (default "2-3 4-5": each instance
#              its own two CPUs; instance 1 keeps the first list when it runs alone, as does
#              the SQLite part); PG_CPUS (6-8), NGINX_CPUS (9), LOAD_CPUS (0-1,10-14)
#   CLIENTS    the load client's threads (default 12: it must not be what sets the pace)
#
# Prints one JSON line per part (see bench/multi/load.mjs), prefixed by its name.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sessions=200
seconds=60
only=""
instances="1 2"
big=""
rounds=1
failed=0
while (($#)); do
  case $1 in
    --sessions) sessions=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --instances) instances=$2; shift 2 ;;
    --big) big=1; shift ;;
    --rounds) rounds=$2; shift 2 ;;
    --failed) failed=$2; shift 2 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: --rounds takes a positive number" >&2; exit 2; }
[[ "$failed" =~ ^[0-9]+$ ]] || { echo "run.sh: --failed takes a number" >&2; exit 2; }
export ZAM_DEMO=${ZAM_DEMO:-$root/build/release/apps/demo}
export ZAM_INSTANCE_CPUS=${INSTANCE_CPUS:-2-3 4-5}
export ZAM_PG_CPUS=${PG_CPUS:-6-8}
export ZAM_NGINX_CPUS=${NGINX_CPUS:-9}
load_cpus=${LOAD_CPUS:-0-1,10-14}
clients=${CLIENTS:-12}
read -r -a instance_cpus <<<"$ZAM_INSTANCE_CPUS"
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
if [[ -n "$big" ]]; then
  "$root/bench/data/make-big.sh" --out "$work/big.db" --password-file "$work/admin-password" >&2
fi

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

# The most connections the demo held, sampled every second into FILE until killed.
sample_connections() {  # uri file
  local most=0 c
  while sleep 1; do
    c=$(psql -At "$1" -c "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'zam'" 2>/dev/null || echo 0)
    ((c > most)) && most=$c && echo "$most" >"$2"
  done
}

rates=()  # "label rate" per part and round
pg_part() {  # instances round
  local n=$1 url pguri label line sampler
  "$root/deploy/start-local" --instances "$n" --max-connections $((sessions + 100)) >"$work/pg.out" 2>&1 &
  child=$!
  wait_for "$work/pg.out" '^ZAM_READY=1'
  url=$(sed -n 's/^ZAM_URL=//p' "$work/pg.out")
  pguri=$(sed -n 's/^ZAM_PG_URI=//p' "$work/pg.out")
  export PGPASSWORD=$(head -n 1 "$(sed -n 's/^ZAM_PG_PASSFILE=//p' "$work/pg.out")")
  [[ -n "$big" ]] && "$here/load-big.sh" "$work/big.db" "$pguri"
  psql -q -v ON_ERROR_STOP=1 "$pguri" -f <(users_sql) >/dev/null
  sample_connections "$pguri" "$work/most-connections" &
  sampler=$!
  label="postgresql-$n-instance"; ((n > 1)) && label+="s"
  line=$(taskset -c "$load_cpus" node "$here/load.mjs" --url "$url" \
    --password-file "$work/admin-password" --sessions "$sessions" --seconds "$seconds" \
    --clients "$clients")
  echo "$label $line"
  rates+=("$2 $label $(sed -n 's/.*"requestsPerSecond":\([0-9]*\).*/\1/p' <<<"$line")")
  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  echo "$label-most-connections $(cat "$work/most-connections" 2>/dev/null || echo 0)"
  rm -f "$work/most-connections"
  if ((failed > 0)); then
    sample_connections "$pguri" "$work/most-connections" &
    sampler=$!
    echo "$label-failed-sign-ins $(taskset -c "$load_cpus" node "$here/load.mjs" --url "$url" \
      --password-file "$work/admin-password" --failed "$failed")"
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    echo "$label-failed-most-connections $(cat "$work/most-connections" 2>/dev/null || echo 0)"
    rm -f "$work/most-connections"
  fi
  unset PGPASSWORD
  kill -TERM "$child"
  wait "$child" || true
  child=""
}

if [[ "$only" != sqlite ]]; then
  for n in $instances; do
    [[ "$n" =~ ^[1-9]$ ]] || { echo "run.sh: --instances takes numbers from 1 to 9" >&2; exit 2; }
  done
  for r in $(seq "$rounds"); do
    for n in $instances; do
      ((rounds > 1)) && echo "round $r" >&2
      pg_part "$n" "$r"
    done
  done
fi

if [[ "$only" != pg ]]; then
  mkdir -p "$work/sqlite"
  [[ -n "$big" ]] && cp "$work/big.db" "$work/sqlite/demo.db"
  taskset -c "${instance_cpus[0]}" "$ZAM_DEMO" --port 0 --db "$work/sqlite/demo.db" $ZAM_DEMO_ARGS >"$work/sqlite.out" 2>&1 </dev/null &
  child=$!
  wait_for "$work/sqlite.out" 'http://127\.0\.0\.1:[0-9]*/'
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/sqlite.out" | head -n 1)
  users_sql | sqlite3 "$work/sqlite/demo.db"
  echo "sqlite-1-instance $(taskset -c "$load_cpus" node "$here/load.mjs" --url "$url" --password-file "$work/admin-password" \
    --sessions "$sessions" --seconds "$seconds" --clients "$clients")"
  kill -TERM "$child"
  wait "$child" || true
  child=""
fi

# Medians over the rounds: requests per second of each part, and each round's ratio of n
# instances to one.
if ((${#rates[@]} > 0)); then
  printf '%s\n' "${rates[@]}" | node -e '
    const lines = require("fs").readFileSync(0, "utf8").trim().split("\n").map((l) => l.split(" "));
    const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1;
      return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
    const by = {}, one = {}, ratios = {};
    for (const [round, label, rate] of lines) {
      (by[label] ||= []).push(Number(rate));
      if (label === "postgresql-1-instance") one[round] = Number(rate);
    }
    for (const [round, label, rate] of lines)
      if (label !== "postgresql-1-instance" && one[round])
        (ratios[label] ||= []).push(Number((Number(rate) / one[round]).toFixed(2)));
    const out = {};
    for (const [label, xs] of Object.entries(by)) out[label] = { rounds: xs, median: median(xs) };
    for (const [label, xs] of Object.entries(ratios)) out[label + "-vs-1"] = { rounds: xs, median: median(xs) };
    console.log("medians " + JSON.stringify(out));'
fi
