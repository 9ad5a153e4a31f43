#!/usr/bin/env bash
# Idle cost of the application on each job runner, all running at once: the application in a
# world of its own per job runner (bench/lib.sh), beside the floor program (no window; the
# stand-in's probe and the same three files every two seconds) and, in each world, a minimal Qt 6
# window; first with no tap shown, then with one. Prints CPU in % of a core (each program alone,
# and with the children it started and reaped), min / median / max over the repeats, the ratios
# of the medians, and resident memory beside the minimal window of the same world (with the same
# session bus, or the same lack of one).
#
#   bench/idle.sh [SECONDS-PER-REPEAT=30] [REPEATS=3] [JOB-RUNNERS="launchd systemd"]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
seconds=${1:-30}
repeats=${2:-3}
runners=${3:-launchd systemd}
bench_need "$BENCH_BIN/bench_floor" "$BENCH_BIN/bench_minimal_window"
hz=$(getconf CLK_TCK)

# CPU time of a program in nanoseconds: "own" is that of its threads, from the scheduler's own
# accounting; "all" adds that of the children it started, from its cgroup where it has one (exact),
# else from the clock-tick figures of the children it reaped (in steps of 10 ms).
cpu_ns() {
  local name=$1 pid=${pid_of[$1]} own=0 task stat rest run
  if [ "$2" = all ] && [ -n "${tracked[$name]:-}" ]; then
    echo $(($(bench_cpu_us "$name") * 1000))
    return
  fi
  for task in /proc/"$pid"/task/*/schedstat; do
    read -r run _ <"$task" && own=$((own + run))
  done
  if [ "$2" = own ]; then
    echo "$own"
  else
    stat=$(<"/proc/$pid/stat")
    rest=${stat##*) }
    read -r -a f <<<"$rest"
    echo $((own + (f[13] + f[14]) * 1000000000 / hz))
  fi
}
rss_mb() { awk '/^VmRSS:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"; }

apps=()
declare -A pid_of=() tracked=()
for runner in $runners; do
  bench_world "$runner" "$runner" || continue
  bench_spawn_in "$runner" "$APP"
  pid_of[$runner]=$last_pid
  bench_track "$runner" "$last_pid" && tracked[$runner]=1
  bench_spawn_in "$runner" "$BENCH_BIN/bench_minimal_window"
  pid_of[minimal-$runner]=$last_pid
  apps+=("$runner")
done
[ ${#apps[@]} -gt 0 ] || exit 1
floor_world=
for world in "${bench_worlds[@]}"; do
  [ "${world_runner[$world]}" = launchd ] && floor_world=$world
done
if [ -z "$floor_world" ]; then
  bench_world floor launchd
  floor_world=floor
fi
bench_spawn_in "$floor_world" "$BENCH_BIN/bench_floor" "$LAUNCHCTL" "$TARGET" "${world_support[$floor_world]}"
pid_of[floor]=$last_pid
bench_track floor "$last_pid" && tracked[floor]=1
if [ ${#tracked[@]} -eq 0 ]; then
  echo "(no writable cgroup2 hierarchy: the children's CPU comes in clock ticks, 10 ms steps)"
fi
# Past start-up: the idle threads of the pool that start-up used end after 30 s.
sleep 35

results="$SANDBOX/idle"
mkdir -p "$results"
m() { bench_median <"$results/$1"; }
ratio() { awk -v a="$(m "$1")" -v b="$(m "$2")" 'BEGIN { print (b > 0 ? sprintf("%.2f", a / b) : "n/a") }'; }
measure() {
  local phase=$1 r key start end
  local keys=(floor-own floor-all)
  for runner in "${apps[@]}"; do
    keys+=("$runner-own" "$runner-all")
  done
  rm -f "$results"/*
  for r in $(seq "$repeats"); do
    local -A before=() after=()
    for key in "${keys[@]}"; do
      before[$key]=$(cpu_ns "${key%-*}" "${key##*-}")
    done
    start=$(date +%s%N)
    sleep "$seconds"
    for key in "${keys[@]}"; do
      after[$key]=$(cpu_ns "${key%-*}" "${key##*-}")
    done
    end=$(date +%s%N)
    for key in "${keys[@]}"; do
      awk -v d=$((after[$key] - before[$key])) -v ns=$((end - start)) \
        'BEGIN { printf "%.4f\n", d / ns * 100 }' >>"$results/$key"
    done
    for runner in "${apps[@]}"; do
      rss_mb "${pid_of[$runner]}" >>"$results/$runner-rss"
      rss_mb "${pid_of[minimal-$runner]}" >>"$results/minimal-$runner-rss"
    done
    rss_mb "${pid_of[floor]}" >>"$results/floor-rss"
  done
  echo "== idle, $phase: $repeats x ${seconds} s, min / median / max"
  printf '  %-44s %s %% of a core\n' "floor alone" "$(bench_stats <"$results/floor-own")"
  printf '  %-44s %s %% of a core\n' "floor + probe children" "$(bench_stats <"$results/floor-all")"
  for runner in "${apps[@]}"; do
    printf '  %-44s %s %% of a core\n' "application, $runner, alone" "$(bench_stats <"$results/$runner-own")"
    printf '  %-44s %s %% of a core\n' "application, $runner, + children" "$(bench_stats <"$results/$runner-all")"
    printf '    ratio to the floor, + children / alone (medians): %s / %s\n' \
      "$(ratio "$runner-all" floor-all)" "$(ratio "$runner-own" floor-own)"
  done
  if [ -n "${pid_of[systemd]:-}" ] && [ -n "${pid_of[launchd]:-}" ]; then
    printf '  ratio systemd / launchd, + children (medians): %s\n' "$(ratio systemd-all launchd-all)"
  fi
  printf '  %-44s %s MB\n' "RSS floor" "$(bench_stats <"$results/floor-rss")"
  for runner in "${apps[@]}"; do
    printf '  %-44s %s MB\n' "RSS application, $runner" "$(bench_stats <"$results/$runner-rss")"
    printf '  %-44s %s MB\n' "RSS minimal Qt 6 window, $runner world" "$(bench_stats <"$results/minimal-$runner-rss")"
    printf '    ratio RSS application / minimal window (medians): %s\n' "$(ratio "$runner-rss" "minimal-$runner-rss")"
  done
}

measure "no tap shown"
for runner in "${apps[@]}"; do
  bench_tap "$runner"
done
sleep 3
measure "a tap shown"
