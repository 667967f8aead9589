#!/usr/bin/env bash
# The first grant of a freshly signed-in session on the big data set, against the grants that
# follow it in the same session, in the server's own time (the request log's "ms": from the
# request read to the answer written). The demo runs on the big data set (bench/data/make-big.sh),
# pinned to SERVER_CPUS, its request log in JSON; bench/sessions/first-grant.mjs signs admin in
# SESSIONS times, one session after another, and in each opens Security Settings, highlights a
# user and grants it GRANTS permissions it lacks (highlight the permission, Add Permission),
# then closes the form. The log's lines are matched to the sessions by their session tags.
# Prints the medians (first grant over sessions 2..N; the very first session's apart, as it
# also pays what the process builds once) and the database's count of grants made.
#
# usage: bench/sessions/first-grant.sh [BUILD_DIR]   (default build/release; Release for figures)
# env:   SESSIONS=64 GRANTS=5 SCALE=1 SERVER_CPUS=1-4 LOAD_CPUS=5-8
#        PERF=FILE (records the demo with perf during the grants only: cpu-clock, call
#        graphs; Debian's linux-perf, installed with apt-get when missing)
#        PERF_CALL_GRAPH=dwarf (perf's --call-graph; default fp, which a build without
#        frame pointers leaves mostly unattributed)
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/release}
sessions=${SESSIONS:-64}
grants=${GRANTS:-5}
source "$here/bench/http/demo-common.sh"
[[ -z ${PERF:-} ]] || need_perf

make_big
before=$(sqlite3 "$tmp/big.db" 'SELECT COUNT(*) FROM zam_user_permissions')
start_demo "$tmp/demo.log" --log-format json
perf_pid=""
control=()
if [[ -n ${PERF:-} ]]; then
  mkfifo "$tmp/perf.ctl" "$tmp/perf.ack"
  perf record -e cpu-clock -F 4999 --call-graph "${PERF_CALL_GRAPH:-fp}" -D -1 --control "fifo:$tmp/perf.ctl,$tmp/perf.ack" \
    -p "$demo_pid" -o "$PERF" >"$tmp/perf.log" 2>&1 &
  perf_pid=$!
  control=(--perf-control "$tmp/perf.ctl,$tmp/perf.ack")
fi
taskset -c "$load_cpus" node "$here/bench/sessions/first-grant.mjs" --url "http://127.0.0.1:$demo_port" \
  --password-file "$tmp/password" --sessions "$sessions" --grants "$grants" --out "$tmp/grants.jsonl" \
  "${control[@]}"
if [[ -n $perf_pid ]]; then kill -INT "$perf_pid"; wait "$perf_pid" || true; fi
sleep 0.3  # the last lines of the log
after=$(sqlite3 "$tmp/big.db" 'SELECT COUNT(*) FROM zam_user_permissions')
echo "grants in the database: $((after - before)) made (of $((sessions * grants)) asked)"
python3 - "$tmp/grants.jsonl" "$tmp/demo.log" <<'PY'
import hashlib, json, statistics, sys
sessions = [json.loads(l) for l in open(sys.argv[1])]
log = [json.loads(l) for l in open(sys.argv[2]) if l.startswith("{")]
def tag(s):  # the log's session tag: the first 8 hex digits of BLAKE2b-128 of the session id
    return hashlib.blake2b(s["cookie"]["zamsid"].encode(), digest_size=16).hexdigest()[:8]
by_tag = {}
for e in log:
    by_tag.setdefault(e["session"], []).append(e)
first, later, highlight, open_ms = [], [], [], []
for i, s in enumerate(sessions):
    lines = by_tag.get(tag(s), [])[-len(s["log"]):]  # the requests after the sign-in's reload
    if len(lines) != len(s["log"]):
        sys.exit(f"session {i}: {len(lines)} log lines for {len(s['log'])} requests")
    times = [e["ms"] for e in lines]
    grant = [t for t, label in zip(times, s["log"]) if label == "grant"]
    if i > 0:
        first.append(grant[0])
    later += grant[1:]
    highlight += [t for t, label in zip(times, s["log"]) if label == "permission"]
    open_ms += [t for t, label in zip(times, s["log"]) if label == "load"][:1]
    if i == 0:
        very_first = grant[0]
q = lambda a, p: sorted(a)[min(len(a) - 1, int(p * len(a)))]
print(f"server time, ms: first grant of session 1 {very_first:.2f}; first grant of sessions 2..{len(sessions)}: "
      f"median {statistics.median(first):.2f} (p90 {q(first, 0.9):.2f}); later grants ({len(later)}): "
      f"median {statistics.median(later):.2f} (p90 {q(later, 0.9):.2f})")
print(f"  also: permission highlight before a grant median {statistics.median(highlight):.2f}, "
      f"Security Settings page median {statistics.median(open_ms):.2f}")
PY
