#!/usr/bin/env bash
# Wake-ups of the idle application, per thread, from the scheduler's own counters: every time a
# thread gave up the processor (voluntary_ctxt_switches, it went to sleep and was woken later) or
# was made to (nonvoluntary_ctxt_switches), in /proc/PID/task/TID/status. The application runs in
# one world per job runner, beside the floor program (no window; the stand-in's probe and the same
# three files every two seconds) and a minimal Qt 6 window, all at once; first with no tap shown,
# then with one. Prints wake-ups per second, min / median / max over the repeats, for each
# program in all and for each of its threads (the main thread as "main", the others by name).
#
#   bench/wakeups.sh [SECONDS-PER-REPEAT=30] [REPEATS=3] [JOB-RUNNERS="launchd systemd"]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
seconds=${1:-30}
repeats=${2:-3}
runners=${3:-launchd systemd}
bench_need "$BENCH_BIN/bench_floor" "$BENCH_BIN/bench_minimal_window"

programs=()
declare -A pid_of=()
for runner in $runners; do
  bench_world "$runner" "$runner" || continue
  bench_spawn_in "$runner" "$APP"
  pid_of["application, $runner"]=$last_pid
  programs+=("application, $runner")
done
[ ${#programs[@]} -gt 0 ] || exit 1
floor_world=${bench_worlds[0]}
for world in "${bench_worlds[@]}"; do
  [ "${world_runner[$world]}" = launchd ] && floor_world=$world
done
if [ "${world_runner[$floor_world]}" != launchd ]; then
  bench_world floor launchd
  floor_world=floor
fi
bench_spawn_in "$floor_world" "$BENCH_BIN/bench_floor" "$LAUNCHCTL" "$TARGET" "${world_support[$floor_world]}"
pid_of[floor]=$last_pid
bench_spawn "$BENCH_BIN/bench_minimal_window"
pid_of["minimal window"]=$last_pid
programs+=(floor "minimal window")
# Past start-up: the idle threads of the pool that start-up used end after 30 s.
sleep 35

# One line per thread, "NAME ALL VOLUNTARY": the main thread is "main", the others go by their
# name, and threads of one name are added up. Voluntary switches are the thread going to sleep and
# being woken again; the others, being made to give up the processor while it runs.
snapshot() {
  local pid=$1 task name v n
  for task in /proc/"$pid"/task/*; do
    name=$(tr ' ' '_' <"$task/comm" 2>/dev/null) || continue
    [ "${task##*/}" = "$pid" ] && name=main
    v=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null) || continue
    n=$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null) || continue
    echo "$name $((v + n)) $v"
  done | awk '{ s[$1] += $2; w[$1] += $3 } END { for (k in s) print k, s[k], w[k] }'
}

results="$SANDBOX/wakeups"
mkdir -p "$results"
measure() {
  local phase=$1 r program file start end
  rm -rf "${results:?}"/*
  for r in $(seq "$repeats"); do
    for program in "${programs[@]}"; do
      snapshot "${pid_of[$program]}" >"$results/before-${program// /_}"
    done
    start=$(date +%s%N)
    sleep "$seconds"
    end=$(date +%s%N)
    for program in "${programs[@]}"; do
      file="${program// /_}"
      snapshot "${pid_of[$program]}" >"$results/after-$file"
      # A thread born during the repeat counts from zero.
      awk -v ns=$((end - start)) -v dir="$results" -v prog="$file" '
        FNR == NR { before[$1] = $2; vbefore[$1] = $3; next }
        { s = ns / 1e9; d = ($2 - before[$1]) / s; v = ($3 - vbefore[$1]) / s; total += d; vtotal += v
          printf "%.4f\n", d >> (dir "/rate-" prog "-" $1)
          printf "%.4f\n", v >> (dir "/sleeps-" prog "-" $1) }
        END { printf "%.4f\n", total >> (dir "/rate-" prog "-ALL")
              printf "%.4f\n", vtotal >> (dir "/sleeps-" prog "-ALL") }' \
        "$results/before-$file" "$results/after-$file"
    done
  done
  echo "== wake-ups per second, $phase: $repeats x ${seconds} s, min / median / max"
  echo "   (all switches of each thread; in brackets the voluntary ones, when it went to sleep)"
  for program in "${programs[@]}"; do
    file="${program// /_}"
    printf '  %-34s %s   (%s)\n' "$program, all threads" "$(bench_stats <"$results/rate-$file-ALL")" \
      "$(bench_stats <"$results/sleeps-$file-ALL")"
    for thread in "$results/rate-$file"-*; do
      thread=${thread##*/rate-"$file"-}
      [ "$thread" = ALL ] && continue
      printf '      %-30s %s   (%s)\n' "$thread" "$(bench_stats <"$results/rate-$file-$thread")" \
        "$(bench_stats <"$results/sleeps-$file-$thread")"
    done
  done
}

measure "no tap shown"
for world in "${bench_worlds[@]}"; do
  bench_tap "$world"
done
sleep 3
measure "a tap shown"
