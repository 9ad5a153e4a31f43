#!/usr/bin/env bash
# One tick of the window, whole and in parts, against the bundle's own job runner and a signed-in
# agent that it loaded: the probe, the file reads, the decoding, and refresh() through to the
# shown window having synced and painted. Extra arguments go to the Qt benchmark runner
# (for instance -iterations 200, or a function name such as wholeTick).
#
#   bench/refresh.sh [QTEST-ARGUMENTS…]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_need "$BENCH_BIN/bench_refresh"
bench_setup
"$BENCH_BIN/bench_refresh" "$@"
