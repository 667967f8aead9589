#!/usr/bin/env bash
# Builds the big data set as an SQLite demo database: 10,001 users (admin and u1..u10000),
# 1,000 groups, 524 permissions, 100,000 user grants, 20,000 group grants and 30,000
# memberships; --scale N multiplies every table by N (the counts are totals, the demo's own
# rows included).
#
#   bench/data/make-big.sh --out PATH [--scale N] [--password-file FILE]
#
#   ZAM_DEMO            the demo binary (default build/release/apps/demo)
#   ZAM_ADMIN_PASSWORD  admin's password, when no --password-file is given
#
# Without either a password is generated and written to PATH.password (mode 600). Every
# generated user gets admin's password hash, so a benchmark can sign any of them in with
# admin's password. The demo creates the database itself (its schema, its admin), then the
# rows go in with recursive CTEs in one transaction: a few seconds at scale 1.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=""
scale=1
password_file=""
while (($#)); do
  case $1 in
    --out) out=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --password-file) password_file=$2; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "make-big.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -n "$out" ]] || { echo "make-big.sh: --out PATH is required" >&2; exit 2; }
[[ "$scale" =~ ^[1-9][0-9]*$ ]] || { echo "make-big.sh: --scale takes a positive integer" >&2; exit 2; }
# The scale goes into SQL text below: it is checked to be a plain integer above.
[[ ! -e "$out" ]] || { echo "make-big.sh: $out exists; remove it first" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "make-big.sh: sqlite3 is missing (scripts/setup installs it)" >&2; exit 1; }
demo=${ZAM_DEMO:-$root/build/release/apps/demo}
[[ -x "$demo" ]] || { echo "make-big.sh: no demo binary at $demo (set ZAM_DEMO)" >&2; exit 1; }

if [[ -n "$password_file" ]]; then
  password=$(head -n 1 "$password_file")
elif [[ -n "${ZAM_ADMIN_PASSWORD:-}" ]]; then
  password=$ZAM_ADMIN_PASSWORD
else
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  (umask 077 && printf '%s\n' "$password" >"$out.password")
  echo "make-big.sh: admin's password is in $out.password"
fi

mkdir -p "$(dirname "$out")"
log=$(mktemp "${TMPDIR:-/tmp}/zam-make-big.XXXXXX")
child=""
cleanup() {
  if [[ -n "$child" ]]; then kill -TERM "$child" 2>/dev/null || true; wait "$child" 2>/dev/null || true; fi
  rm -f "$log"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The demo's first start creates the schema and its story (admin among it); it is stopped as
# soon as it says where it listens, before anything is written to the database but that.
started=$(date +%s%N)
ZAM_ADMIN_PASSWORD=$password ZAM_SAMPLE_PASSWORD=$password \
  "$demo" --port 0 --db "$out" >"$log" 2>&1 </dev/null &
child=$!
for _ in $(seq 400); do
  grep -q 'http://127\.0\.0\.1:[0-9]*/' "$log" && break
  kill -0 "$child" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q 'http://127\.0\.0\.1:[0-9]*/' "$log"; then
  cat "$log" >&2
  echo "make-big.sh: the demo did not start" >&2
  exit 1
fi
kill -TERM "$child"
wait "$child" || true
child=""

# Totals per table at scale 1; generated rows make up the difference to what the demo wrote.
# Users are named u1..u(10000 x scale) so a benchmark can address them by number; the demo's
# sample users are removed so that the users table is admin plus those.
sqlite3 -bail "$out" <<SQL
PRAGMA foreign_keys = OFF;
BEGIN;
DELETE FROM zam_group_members WHERE "UserName" IN ('clerk', 'auditor');
DELETE FROM zam_user_permissions WHERE "UserName" IN ('clerk', 'auditor');
DELETE FROM zam_users WHERE "UserName" IN ('clerk', 'auditor');

CREATE TEMP TABLE shape AS SELECT
  10000 * $scale AS users,
  1000 * $scale - (SELECT COUNT(*) FROM zam_groups) AS groups_,
  524 * $scale - (SELECT COUNT(*) FROM zam_permissions) AS perms,
  100000 * $scale - (SELECT COUNT(*) FROM zam_user_permissions) AS user_grants,
  20000 * $scale - (SELECT COUNT(*) FROM zam_group_permissions) AS group_grants,
  30000 * $scale - (SELECT COUNT(*) FROM zam_group_members) AS members,
  (SELECT "Password" FROM zam_users WHERE "UserName" = 'admin') AS hash;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < (SELECT users FROM shape))
INSERT INTO zam_users ("UserName", "FullName", "Password", "CreatedDate", "CreatedTime")
SELECT 'u' || i, 'User ' || i, (SELECT hash FROM shape), date('now'), time('now') FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < (SELECT groups_ FROM shape))
INSERT INTO zam_groups ("GroupName", "Description")
SELECT printf('group%05d', i), 'Generated group ' || i FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < (SELECT perms FROM shape))
INSERT INTO zam_permissions ("PermissionName") SELECT printf('perm%05d', i) FROM n;

-- Grant k goes to user k mod U, its j-th grant (j = k div U) being permission
-- (user * 31 + j) mod P: distinct for one user as long as a user holds fewer than P grants.
-- Generated users and groups get generated permissions only, so none of them administers.
WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k + 1 < (SELECT user_grants FROM shape))
INSERT INTO zam_user_permissions ("UserName", "Permission")
SELECT 'u' || (k % s.users + 1), printf('perm%05d', ((k % s.users) * 31 + k / s.users) % s.perms + 1)
FROM n, shape s;

WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k + 1 < (SELECT group_grants FROM shape))
INSERT INTO zam_group_permissions ("GroupName", "Permission")
SELECT printf('group%05d', k % s.groups_ + 1),
       printf('perm%05d', ((k % s.groups_) * 17 + k / s.groups_) % s.perms + 1)
FROM n, shape s;

WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k + 1 < (SELECT members FROM shape))
INSERT INTO zam_group_members ("UserName", "GroupName")
SELECT 'u' || (k % s.users + 1), printf('group%05d', ((k % s.users) * 13 + k / s.users) % s.groups_ + 1)
FROM n, shape s;

DROP TABLE shape;
COMMIT;
SQL

counts=$(sqlite3 "$out" "SELECT
  (SELECT COUNT(*) FROM zam_users) || ' users, ' ||
  (SELECT COUNT(*) FROM zam_groups) || ' groups, ' ||
  (SELECT COUNT(*) FROM zam_permissions) || ' permissions, ' ||
  (SELECT COUNT(*) FROM zam_user_permissions) || ' user grants, ' ||
  (SELECT COUNT(*) FROM zam_group_permissions) || ' group grants, ' ||
  (SELECT COUNT(*) FROM zam_group_members) || ' memberships'")
ms=$((($(date +%s%N) - started) / 1000000))
echo "make-big.sh: $out: $counts (scale $scale, $((ms / 1000)).$(printf '%03d' $((ms % 1000)))s)"
