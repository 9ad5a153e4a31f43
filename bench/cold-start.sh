#!/usr/bin/env bash
# Cold start: the application (with its agent loaded and signed in, as on a real start) and a
# minimal Qt 6 window built in the same tree, started in turn, each timed from its spawn to its
# window being mapped (seen on the display) and, for a program that logs the frames it paints
# through KIVU_FRAME_LOG, to its first frame.
#
#   bench/cold-start.sh [ROUNDS=10]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
rounds=${1:-10}
bench_need "$BENCH_BIN/bench_cold_start" "$BENCH_BIN/bench_minimal_window"
bench_setup
"$BENCH_BIN/bench_cold_start" "$rounds" "$APP" "$BENCH_BIN/bench_minimal_window"
