#!/usr/bin/env bash
# Copies the generated rows of a big SQLite data set (bench/data/make-big.sh) into the demo's
# PostgreSQL tables: users, groups, permissions, both kinds of grants and memberships, beside
# the rows the demo made itself (the sample users clerk and auditor are removed, as make-big.sh
# does). One transaction; the tables' change triggers run, so the instances already started
# take the rows in at their next check (as a whole table read again: far more rows than the
# change log is read for).
#
#   bench/multi/load-big.sh SQLITE-DB PG-URI     (PGPASSWORD in the environment)
set -euo pipefail
db=$1
uri=$2
csv=$(mktemp -d "${TMPDIR:-/tmp}/zam-load-big.XXXXXX")
trap 'rm -rf "$csv"' EXIT

# table: the columns copied (the same names on both sides)
declare -A columns=(
  [zam_users]='"UserName", "FullName", "Password", "CreatedDate", "CreatedTime"'
  [zam_groups]='"GroupName", "Description"'
  [zam_permissions]='"PermissionName", "Item", "Action", "FormName"'
  [zam_user_permissions]='"UserName", "Permission"'
  [zam_group_permissions]='"GroupName", "Permission"'
  [zam_group_members]='"UserName", "GroupName"'
)
# sqlite3's CSV writes an empty text as it writes Null: those that may not be Null are ''.
declare -A values=(
  [zam_permissions]="\"PermissionName\", COALESCE(\"Item\", ''), \"Action\", COALESCE(\"FormName\", '')"
)
order=(zam_users zam_groups zam_permissions zam_user_permissions zam_group_permissions zam_group_members)
{
  echo 'BEGIN;'
  echo "DELETE FROM zam_group_members WHERE \"UserName\" IN ('clerk', 'auditor');"
  echo "DELETE FROM zam_user_permissions WHERE \"UserName\" IN ('clerk', 'auditor');"
  echo "DELETE FROM zam_users WHERE \"UserName\" IN ('clerk', 'auditor');"
  for t in "${order[@]}"; do
    sqlite3 -csv "$db" "SELECT ${columns[$t]} FROM $t" >"$csv/$t.csv"
    echo "CREATE TEMP TABLE big_$t AS SELECT ${columns[$t]} FROM $t WITH NO DATA;"
    echo "\\copy big_$t FROM '$csv/$t.csv' WITH (FORMAT csv)"
    # The demo's own rows are in both: those already here stay as they are.
    echo "INSERT INTO $t (${columns[$t]}) SELECT ${values[$t]:-${columns[$t]}} FROM big_$t ON CONFLICT DO NOTHING;"
  done
  echo 'COMMIT;'
  echo 'ANALYZE;'
} >"$csv/load.sql"
psql -q -v ON_ERROR_STOP=1 "$uri" -f "$csv/load.sql" >/dev/null
