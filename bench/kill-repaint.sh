#!/usr/bin/env bash
# Agent killed -> window repainted, on each job runner (bench/lib.sh): the application runs with
# its frames and rows logged (KIVU_FRAME_LOG, KIVU_ROWS_LOG) and no tap shown, so that every frame
# is a change; the agent is killed with SIGKILL, off the beat of the tick, and each kill is timed
# to the window's rows changing and to its next frame. p50 / p95 / max.
#
#   bench/kill-repaint.sh [KILLS=20] [JOB-RUNNERS="systemd launchd"]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
kills=${1:-20}
runners=${2:-systemd launchd}
bench_need "$BENCH_BIN/bench_kill_repaint"
for runner in $runners; do
  bench_world "$runner" "$runner" || continue
  frames="$SANDBOX/$runner/frames.log"
  rows="$SANDBOX/$runner/rows.log"
  : >"$frames"
  : >"$rows"
  bench_spawn_in "$runner" env KIVU_FRAME_LOG="$frames" KIVU_ROWS_LOG="$rows" "$APP"
  echo "== job runner $runner"
  "$BENCH_BIN/bench_kill_repaint" "$kills" "${world_support[$runner]}" "$frames" "$rows"
  kill "$last_pid" 2>/dev/null || true
done
