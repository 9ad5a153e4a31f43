#!/usr/bin/env bash
# Tap latency through the real pieces: the application runs with its agent under the job runner;
# taps are dropped into service/taps/ one at a time, off the beat of the two-second tick, and
# each is timed from the rename that drops it to status.json reporting it and, when the
# application logs its frames (KIVU_FRAME_LOG), to the first frame painted after that.
#
#   bench/tap-latency.sh [TAPS=30]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
taps=${1:-30}
bench_need "$BENCH_BIN/bench_tap_latency"
bench_setup
frames="$SANDBOX/frames.log"
: >"$frames"
bench_spawn env KIVU_FRAME_LOG="$frames" "$APP"
sleep 3
"$BENCH_BIN/bench_tap_latency" "$taps" "$SUPPORT" "$frames"
