#!/usr/bin/env bash
# One tick of the window, whole and in parts, on each job runner (bench/lib.sh): the probe of the
# agent's job, the file reads, the decoding, and refresh() through to the shown window having
# synced and painted. Each is timed call by call; the first calls are reported apart, and the
# figures are the means of rounds of calls, min / median / max, whatever the round's length.
#
#   bench/refresh.sh [ROUNDS=20] [CALLS-PER-ROUND=10] [WARM-UP-CALLS=5] [JOB-RUNNERS="launchd systemd"]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
rounds=${1:-20}
per_round=${2:-10}
warm_up=${3:-5}
runners=${4:-launchd systemd}
bench_need "$BENCH_BIN/bench_refresh"
for runner in $runners; do
  bench_world "$runner" "$runner" || continue
  bench_in "$runner" "$BENCH_BIN/bench_refresh" "$rounds" "$per_round" "$warm_up"
done
