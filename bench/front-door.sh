#!/usr/bin/env bash
# The command-line front door: "<application> version" against the bundled agent's own
# "version", the command it forwards to, started in turn as interleaved pairs in a private home.
# Prints min / median / max of each and the ratio of the medians.
#
#   bench/front-door.sh [PAIRS=60] [WORD=version]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
pairs=${1:-60}
word=${2:-version}
bench_need "$BENCH_BIN/bench_front_door" "$AGENT"
SANDBOX=$(mktemp -d "${TMPDIR:-/tmp}/kivu-bench.XXXXXX")
trap bench_teardown EXIT
export HOME="$SANDBOX/home" XDG_RUNTIME_DIR="$SANDBOX/run"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$BENCH_BIN/bench_front_door" "$pairs" "$APP" "$AGENT" "$word"
