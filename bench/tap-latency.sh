#!/usr/bin/env bash
# Tap latency through the real pieces, on each job runner (bench/lib.sh): the application runs
# with its agent under the job runner; taps are dropped into service/taps/ one at a time, off the
# beat of the two-second tick, and each is timed from the rename that drops it to status.json
# reporting it and, when the application logs its frames (KIVU_FRAME_LOG), to the first frame
# painted after that.
#
#   bench/tap-latency.sh [TAPS=30] [JOB-RUNNERS="launchd systemd"]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
taps=${1:-30}
runners=${2:-launchd systemd}
bench_need "$BENCH_BIN/bench_tap_latency"
for runner in $runners; do
  bench_world "$runner" "$runner" || continue
  frames="$SANDBOX/$runner/frames.log"
  : >"$frames"
  bench_spawn_in "$runner" env KIVU_FRAME_LOG="$frames" "$APP"
  sleep 3
  echo "== job runner $runner"
  "$BENCH_BIN/bench_tap_latency" "$taps" "${world_support[$runner]}" "$frames"
  kill "$last_pid" 2>/dev/null || true
done
