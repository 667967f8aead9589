#!/usr/bin/env bash
# The deployment on a network of its own: PostgreSQL, two demo instances and nginx each in a
# network namespace of its own, joined by veth pairs on one bridge, the load generator in
# nginx's namespace. Four checks, each a pass or a fail:
#
#   sessions   SESSIONS administrator sessions through nginx for SECONDS: 0 errors
#   throttle   failed sign-ins on instance 1 refuse the right password on instance 2 until
#              the delay is over (tests/cluster/throttle-check.mjs)
#   pg-restart PostgreSQL restarted (fast shutdown) under load: 0 sessions signed out
#   drain      instance 1 sent SIGTERM under load: 0 failed requests
#
#   sudo tests/cluster/netns-cluster.sh [--sessions 40] [--seconds 15]
#
#   ZAM_DEMO   the demo binary (default build/release/apps/demo)
#
# Needs root (ip netns, a bridge), ip, nginx, node and PostgreSQL's server binaries; about two
# minutes. Namespaces, links and processes carry this run's tag and go when it ends, however it
# ends. Prints one line per check and the load runs' JSON (bench/multi/load.mjs); exits 1 when
# a check failed, 3 when something it needs is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sessions=40
seconds=15
while (($#)); do
  case $1 in
    --sessions) sessions=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "netns-cluster: unknown option $1" >&2; exit 2 ;;
  esac
done
demo=${ZAM_DEMO:-$root/build/release/apps/demo}
[[ $(id -u) -eq 0 ]] || { echo "netns-cluster: needs root (network namespaces)" >&2; exit 3; }
for c in ip node nginx runuser; do
  command -v "$c" >/dev/null || [[ -x /usr/sbin/$c ]] || { echo "netns-cluster: $c is not installed" >&2; exit 3; }
done
[[ -x "$demo" ]] || { echo "netns-cluster: no demo binary at $demo (set ZAM_DEMO)" >&2; exit 3; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
bindir=""
for d in /usr/lib/postgresql/*/bin; do [[ -x "$d/pg_ctl" ]] && bindir=$d; done
[[ -n "$bindir" ]] || { echo "netns-cluster: PostgreSQL's server binaries are not installed" >&2; exit 3; }

# Names of this run: short enough for an interface name (15 characters).
tag=$(printf '%04x' $((RANDOM ^ $$ & 0xffff)))
net="10.$((20 + RANDOM % 200)).$((RANDOM % 250))"
names=(db i1 i2 lb)
declare -A ip=([db]=$net.1 [i1]=$net.2 [i2]=$net.3 [lb]=$net.4)
ns() { echo "zam$tag-$1"; }
bridge="zb$tag"
work=$(mktemp -d "${TMPDIR:-/tmp}/zam-netns.XXXXXX")
declare -A pid=()
pgdir=""
failed=0

cleanup() {
  trap - EXIT INT TERM
  [[ -n "${pid[nginx]:-}" ]] && kill -QUIT "${pid[nginx]}" 2>/dev/null || true
  for k in "${!pid[@]}"; do kill -TERM "${pid[$k]}" 2>/dev/null || true; done
  for k in "${!pid[@]}"; do kill -INT "${pid[$k]}" 2>/dev/null || true; done
  for k in "${!pid[@]}"; do wait "${pid[$k]}" 2>/dev/null || true; done
  [[ -n "$pgdir" ]] && ip netns exec "$(ns db)" "$root/scripts/pg-cluster" stop "$pgdir" >/dev/null 2>&1 || true
  for n in "${names[@]}"; do ip netns del "$(ns "$n")" 2>/dev/null || true; done
  ip link del "$bridge" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# In the foreground only: what runs in the background is started with `ip netns exec` itself,
# which becomes the process, so that $! is what the cleanup stops.
in_ns() { local n=$1; shift; ip netns exec "$(ns "$n")" "$@"; }
verdict() {  # name ok detail
  if [[ $2 == 1 ]]; then echo "PASS $1: $3"; else echo "FAIL $1: $3"; failed=1; fi
}

# --- the network: one bridge, a veth pair per namespace --------------------------------------
# A container without the rights to make links is told apart from a failure.
if ! ip link add "$bridge" type bridge 2>"$work/ip.log"; then
  echo "netns-cluster: cannot make a bridge here: $(cat "$work/ip.log")" >&2
  exit 3
fi
ip link set "$bridge" up
k=0
for n in "${names[@]}"; do
  k=$((k + 1))
  ip netns add "$(ns "$n")"
  ip link add "zv$tag$k" type veth peer name eth0 netns "$(ns "$n")"
  ip link set "zv$tag$k" master "$bridge" up
  in_ns "$n" ip addr add "${ip[$n]}/24" dev eth0
  in_ns "$n" ip link set eth0 up
  in_ns "$n" ip link set lo up
done

# --- PostgreSQL, listening on its namespace's address too --------------------------------------
out=$(in_ns db "$root/scripts/pg-cluster" start --no-fsync --owner-pid $$)
pgdir=$(sed -n 's/^PGCLUSTER_DIR=//p' <<<"$out")
pgport=$(sed -n 's/^PGCLUSTER_URI=.*:\([0-9]*\)\/.*/\1/p' <<<"$out")
pgpass=$(sed -n 's/^PGCLUSTER_PASSFILE=//p' <<<"$out")
echo "host all all $net.0/24 scram-sha-256" >>"$pgdir/data/pg_hba.conf"
pg_opts="-p $pgport -k $pgdir -c listen_addresses=127.0.0.1,${ip[db]} -c fsync=off \
  -c full_page_writes=off -c synchronous_commit=off -c max_connections=$((sessions + 100))"
pg_ctl() { in_ns db runuser -u postgres -- "$bindir/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -t 30 -o "$pg_opts" "$@" >/dev/null; }
pg_ctl restart
pguri="postgresql://postgres@${ip[db]}:$pgport/postgres"
psql_db() { PGPASSWORD=$(head -n 1 "$pgpass") in_ns db psql -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$pgport" -U postgres "$@"; }

# --- the instances --------------------------------------------------------------------------------
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
printf '%s\n' "$password" >"$work/admin-password"
chmod 600 "$work/admin-password"
start_instance() {  # i1|i2
  local n=$1
  ZAM_ADMIN_PASSWORD=$password ZAM_SAMPLE_PASSWORD=$password \
    ip netns exec "$(ns "$n")" "$demo" --address "${ip[$n]}" --port 8080 --db "$pguri" \
    --db-password-file "$pgpass" --trusted-proxy "${ip[lb]}" --drain-timeout 120 \
    --new-sessions-per-address 0 --connections-per-address 0 --no-request-log \
    >"$work/$n.log" 2>&1 </dev/null &
  pid[$n]=$!
  for _ in $(seq 400); do
    grep -q "http://${ip[$n]}:8080/" "$work/$n.log" && return 0
    kill -0 "${pid[$n]}" 2>/dev/null || break
    sleep 0.05
  done
  echo "netns-cluster: instance $n did not start:" >&2
  cat "$work/$n.log" >&2
  exit 1
}
start_instance i1  # creates the schema and the sample story; the second finds them
start_instance i2

# For each load session an administrator (the admin's password, in Administrators) and a user
# to grant to; and one user for the throttle check.
{
  for i in $(seq "$sessions"); do
    echo "INSERT INTO zam_users (\"UserName\", \"Password\") SELECT 'badmin$i', \"Password\" FROM zam_users WHERE \"UserName\" = 'admin';"
    echo "INSERT INTO zam_group_members (\"UserName\", \"GroupName\") VALUES ('badmin$i', 'Administrators');"
    echo "INSERT INTO zam_users (\"UserName\") VALUES ('load$i');"
  done
  echo "INSERT INTO zam_users (\"UserName\", \"Password\") SELECT 'guessed', \"Password\" FROM zam_users WHERE \"UserName\" = 'admin';"
} >"$work/users.sql"
psql_db -f "$work/users.sql" >/dev/null

# --- nginx, in front of both -----------------------------------------------------------------
servers="" ups="" pins="" routes=""
for n in i1 i2; do
  addr=${ip[$n]}:8080
  servers+="server $addr max_fails=1 fail_timeout=10s; "
  ups+="upstream zam_$n { server $addr; keepalive 16; } "
  pins+="$n zam_$n; "
  routes+="\"~${addr//./\\.}\$\" $n; "
done
mkdir -p "$work/nginx"
sed -e "/^ *#/!s|@PREFIX@|$work/nginx|g" -e "/^ *#/!s|@LISTEN@|127.0.0.1:8080|g" -e "/^ *#/!s|@TLS@||g" \
  -e "/^ *#/!s|@SERVERS@|$servers|" -e "/^ *#/!s|@INSTANCES@|$ups|" -e "/^ *#/!s|@PINS@|$pins|" \
  -e "/^ *#/!s|@ROUTES@|${routes//\\/\\\\}|" "$root/deploy/nginx.conf.template" >"$work/nginx/nginx.conf"
ip netns exec "$(ns lb)" "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -g "daemon off;" \
  >/dev/null 2>>"$work/nginx/error.log" </dev/null &
pid[nginx]=$!
for _ in $(seq 200); do
  in_ns lb bash -c '(exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null' && break
  sleep 0.05
done
url=http://127.0.0.1:8080

# A load run from nginx's namespace while `during` runs; its JSON in $work/NAME.json.
load() {  # name during...
  local name=$1
  shift
  ip netns exec "$(ns lb)" node "$root/bench/multi/load.mjs" --url "$url" \
    --password-file "$work/admin-password" --sessions "$sessions" --seconds "$seconds" \
    --clients 4 >"$work/$name.json" </dev/null &
  local load_pid=$!
  "$@"
  wait "$load_pid"
  echo "$name $(cat "$work/$name.json")"
}
field() { node -e 'const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")); console.log(r[process.argv[2]])' "$work/$1.json" "$2"; }
# Once the load's sessions are signed in (its setup), a few seconds into the run.
after_setup() { sleep $((sessions / 8 + 5)); "$@"; }

load sessions true
e=$(field sessions errors) s=$(field sessions signedIn)
verdict sessions "$([[ $e == 0 && $s == "$sessions" ]] && echo 1)" "$s of $sessions signed in, $e errors"

if in_ns lb node "$here/throttle-check.mjs" --one "http://${ip[i1]}:8080/" --two "http://${ip[i2]}:8080/" \
  --user guessed --password-file "$work/admin-password" >"$work/throttle.json"; then ok=1; else ok=0; fi
verdict throttle "$ok" "$(cat "$work/throttle.json")"

load pg-restart after_setup pg_ctl restart -m fast
o=$(field pg-restart signedOut) e=$(field pg-restart errors)
verdict pg-restart "$([[ $o == 0 ]] && echo 1)" "$o sessions signed out ($e requests met the restart)"

drain_i1() { kill -TERM "${pid[i1]}"; }
load drain after_setup drain_i1
e=$(field drain errors)
verdict drain "$([[ $e == 0 ]] && echo 1)" "$e failed requests"

exit "$failed"
