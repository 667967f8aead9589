#!/usr/bin/env bash
# Where a highlight click on Security Settings spends its instructions, counted by callgrind
# in the demo itself: the big data set (bench/data/make-big.sh), OTHERS more users signed in
# beside admin, admin on Security Settings; then CLICKS clicks on items of the Users tree
# (each highlighting another user), counted alone: instrumentation is switched on for them
# only. Prints instructions per click and the functions with the most, by their own
# instructions and with their callees.
#
# usage: bench/http/click-callgrind.sh [BUILD_DIR]   (default build/release)
# env:   CLICKS=20 OTHERS=8 SCALE=1 TOP=25 KEEP=DIR (keeps the callgrind output there)
#        ANSWER=FILE (the last click's answer, as the browser gets it uncompressed)
set -euo pipefail

BUILD=${1:-}
source "$(dirname "$0")/../callgrind-demo.sh"
clicks=${CLICKS:-20}
others=${OTHERS:-8}
callgrind_demo_start click

session=(node "$here/bench/http/demo-session.mjs" --url "http://127.0.0.1:$port")
"${session[@]}" --password-file "$tmp/password" --save "$tmp/session.json" --others "$others"
# The first clicks fill what a session keeps between clicks; the counted ones are the steady state.
"${session[@]}" --session "$tmp/session.json" --clicks 5 >/dev/null
callgrind_control -i on "$pid" >/dev/null 2>&1
"${session[@]}" --session "$tmp/session.json" --clicks "$clicks" ${ANSWER:+--answer-file "$ANSWER"}
callgrind_control -i off "$pid" >/dev/null 2>&1
callgrind_report click "$clicks" click "$clicks clicks, $others other sessions signed in"
callgrind_top "${files[@]}" | sed '1i by own instructions:'
callgrind_top --inclusive=yes "${files[@]}" | sed '1i with callees:'
