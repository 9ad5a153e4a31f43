#!/usr/bin/env bash
# Cold start on each job runner (bench/lib.sh): the application (with its agent loaded and signed
# in, as on a real start) and a minimal Qt 6 window built in the same tree, started in turn in the
# same world (the same session bus, or the same lack of one), each timed from its spawn to its
# window being mapped (seen on the display) and, for a program that logs the frames it paints
# through KIVU_FRAME_LOG, to its first frame.
#
#   bench/cold-start.sh [ROUNDS=10] [JOB-RUNNERS="launchd systemd"]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
rounds=${1:-10}
runners=${2:-launchd systemd}
bench_need "$BENCH_BIN/bench_cold_start" "$BENCH_BIN/bench_minimal_window"
for runner in $runners; do
  bench_world "$runner" "$runner" || continue
  echo "== job runner $runner"
  bench_in "$runner" "$BENCH_BIN/bench_cold_start" "$rounds" "$APP" "$BENCH_BIN/bench_minimal_window"
done
