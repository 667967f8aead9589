#!/usr/bin/env bash
# Instructions of a grant on Security Settings, counted by callgrind in the demo itself: the
# big data set (bench/data/make-big.sh), SESSIONS sessions one after another, each GRANTS
# grants (bench/sessions/first-grant.mjs, which switches the instrumentation on around each
# grant's request only). Prints instructions per grant and the functions with the most,
# with their callees.
#
# usage: bench/sessions/grant-callgrind.sh [BUILD_DIR]   (default build/release)
# env:   SESSIONS=4 GRANTS=4 SCALE=1 TOP=25 KEEP=DIR (keeps the callgrind output there)
set -euo pipefail

BUILD=${1:-}
source "$(dirname "$0")/../callgrind-demo.sh"
sessions=${SESSIONS:-4}
grants=${GRANTS:-4}
callgrind_demo_start grant

node "$here/bench/sessions/first-grant.mjs" --url "http://127.0.0.1:$port" \
  --password-file "$tmp/password" --sessions "$sessions" --grants "$grants" \
  --out "$tmp/grants.jsonl" --callgrind "$pid"
callgrind_report grant $((sessions * grants)) grant "$sessions sessions x $grants grants"
callgrind_top --inclusive=yes "${files[@]}" | sed '1i with callees:'
