#!/usr/bin/env bash
# Idle cost of the application with its stand-ins, beside the floor program (the same probe and
# the same three files every two seconds, no window) and a minimal Qt 6 window, first with no tap
# shown, then with one. Prints CPU in % of a core (the application alone, and with its probe
# children), min / median / max over the repeats, the ratios to the floor, and resident memory.
#
#   bench/idle.sh [SECONDS-PER-REPEAT=30] [REPEATS=3]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
seconds=${1:-30}
repeats=${2:-3}
bench_need "$BENCH_BIN/bench_floor" "$BENCH_BIN/bench_minimal_window"
bench_setup
hz=$(getconf CLK_TCK)

# CPU time of a process in nanoseconds: "own" is that of its threads, from the scheduler's own
# accounting (exact, where the clock-tick figures of /proc/PID/stat come in 10 ms steps); "all"
# adds that of its children that ended and were reaped (the probes), which only those steps give.
cpu_ns() {
  local own=0 task stat rest
  for task in /proc/"$1"/task/*/schedstat; do
    read -r run _ <"$task" && own=$((own + run))
  done
  if [ "$2" = own ]; then
    echo "$own"
  else
    stat=$(<"/proc/$1/stat")
    rest=${stat##*) }
    read -r -a f <<<"$rest"
    echo $((own + (f[13] + f[14]) * 1000000000 / hz))
  fi
}
rss_mb() { awk '/^VmRSS:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"; }

bench_spawn "$APP"
app=$last_pid
bench_spawn "$BENCH_BIN/bench_floor" "$LAUNCHCTL" "$TARGET" "$SUPPORT"
floor=$last_pid
bench_spawn "$BENCH_BIN/bench_minimal_window"
minimal=$last_pid
syncthingtray_pid=
if command -v syncthingtray >/dev/null; then
  bench_spawn syncthingtray
  syncthingtray_pid=$last_pid
fi
sleep 5

results="$SANDBOX/results"
mkdir "$results"
pid_of() { if [ "$1" = app ]; then echo "$app"; else echo "$floor"; fi; }
m() { bench_median <"$results/$1"; }
measure() {
  local phase=$1 r key
  rm -f "$results"/*
  for r in $(seq "$repeats"); do
    local -A before=() after=()
    for key in app-own app-all floor-own floor-all; do
      before[$key]=$(cpu_ns "$(pid_of "${key%-*}")" "${key#*-}")
    done
    local start end
    start=$(date +%s%N)
    sleep "$seconds"
    for key in app-own app-all floor-own floor-all; do
      after[$key]=$(cpu_ns "$(pid_of "${key%-*}")" "${key#*-}")
    done
    end=$(date +%s%N)
    for key in app-own app-all floor-own floor-all; do
      awk -v d=$((after[$key] - before[$key])) -v ns=$((end - start)) \
        'BEGIN { printf "%.4f\n", d / ns * 100 }' >>"$results/$key"
    done
    rss_mb "$app" >>"$results/app-rss"
    rss_mb "$floor" >>"$results/floor-rss"
    rss_mb "$minimal" >>"$results/minimal-rss"
    [ -n "$syncthingtray_pid" ] && rss_mb "$syncthingtray_pid" >>"$results/syncthingtray-rss"
  done
  echo "== idle, $phase: $repeats x ${seconds} s, min / median / max"
  printf '  %-36s %s %% of a core\n' "application alone" "$(bench_stats <"$results/app-own")"
  printf '  %-36s %s %% of a core\n' "application + probe children" "$(bench_stats <"$results/app-all")"
  printf '  %-36s %s %% of a core\n' "floor alone" "$(bench_stats <"$results/floor-own")"
  printf '  %-36s %s %% of a core\n' "floor + probe children" "$(bench_stats <"$results/floor-all")"
  awk -v a="$(m app-all)" -v f="$(m floor-all)" \
    'BEGIN { printf "  ratio app + children / floor + children (medians): %s\n", (f > 0 ? sprintf("%.2f", a / f) : "n/a") }'
  awk -v a="$(m app-own)" -v f="$(m floor-own)" \
    'BEGIN { printf "  ratio app alone / floor alone (medians): %s\n", (f > 0 ? sprintf("%.2f", a / f) : "n/a") }'
  printf '  %-36s %s MB\n' "RSS application" "$(bench_stats <"$results/app-rss")"
  printf '  %-36s %s MB\n' "RSS floor" "$(bench_stats <"$results/floor-rss")"
  printf '  %-36s %s MB\n' "RSS minimal Qt 6 window" "$(bench_stats <"$results/minimal-rss")"
  awk -v a="$(m app-rss)" -v w="$(m minimal-rss)" \
    'BEGIN { printf "  ratio RSS application / minimal window (medians): %.2f\n", a / w }'
  if [ -n "$syncthingtray_pid" ]; then
    printf '  %-36s %s MB\n' "RSS syncthingtray" "$(bench_stats <"$results/syncthingtray-rss")"
  else
    echo "  (syncthingtray is not installed: no RSS for it)"
  fi
}

measure "no tap shown"
bench_tap
sleep 3
measure "a tap shown"
