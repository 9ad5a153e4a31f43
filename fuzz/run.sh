#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan into build-fuzz/ and runs each of them for
# the given number of seconds (default 60), FUZZ_JOBS (default 2) at a time, at the lowest CPU
# priority. Each run starts from a copy of its seeds, so fuzz/corpus/ only changes when someone
# copies findings back on purpose. Crashes land in build-fuzz/crashes/<target>/. Prints one row
# per target and exits non-zero when any target crashed.
#   fuzz/run.sh [seconds] [target...]
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
# shellcheck source=fuzz/lib.sh
source "$here/lib.sh"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift $(($# > 0 ? 1 : 0))
jobs="${FUZZ_JOBS:-2}"

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds == 0)); then
    echo "usage: $0 [seconds] [target...]" >&2
    exit 2
fi

fuzz_pick_targets "$@"

echo "Building ${targets[*]} in $build"
fuzz_build "$build" OFF "${targets[@]}" || exit 1

work="$build/work"
mkdir -p "$work"

# One target: a fresh working corpus seeded from the repository, its dictionary, a time limit.
# libFuzzer leaves a crash in the artifact folder and stops; -fork is not used, so one finding
# ends the run of that target and the row says so.
run_target() {
    local target="$1"
    local scratch="$work/$target"
    local crashes="$build/crashes/$target"
    rm -rf "$scratch"
    mkdir -p "$scratch/corpus" "$scratch/tmp" "$crashes"
    cp -p "$here/corpus/$target/"* "$scratch/corpus/" 2>/dev/null
    local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$crashes/")
    [[ -f "$here/dict/$target.dict" ]] && options+=(-dict="$here/dict/$target.dict")
    local before
    before=$(find "$crashes" -type f | wc -l)
    # The targets that write files do so under TMPDIR, which goes with the working copy.
    TMPDIR="$scratch/tmp" nice -n 19 "$build/$target" "${options[@]}" "$scratch/corpus" \
        >"$scratch/log" 2>&1
    local status=$?
    local after
    after=$(find "$crashes" -type f | wc -l)
    echo "$status $((after - before))" >"$scratch/result"
    rm -rf "$scratch/tmp"
}

running=0
for target in "${targets[@]}"; do
    if [[ ! -x "$build/$target" ]]; then
        echo "no such target: $target" >&2
        exit 2
    fi
    echo "Fuzzing $target for ${seconds}s"
    run_target "$target" &
    running=$((running + 1))
    if ((running >= jobs)); then
        wait -n
        running=$((running - 1))
    fi
done
wait

# The figures come from libFuzzer's own summary: the last status line and the final stats.
failed=0
printf '\n%-20s %10s %8s %8s %8s %8s\n' target runs cov ft corpus crashes
for target in "${targets[@]}"; do
    scratch="$work/$target"
    read -r status found <"$scratch/result"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log" | tail -n 1)
    line=$(grep -E '^#[0-9]+.*cov: ' "$scratch/log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
    corpus=$(find "$scratch/corpus" -type f | wc -l)
    if ((status != 0 || found > 0)); then
        failed=1
        found=$((found > 0 ? found : 1))
    fi
    printf '%-20s %10s %8s %8s %8s %8s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$corpus" "$found"
done
if ((failed)); then
    echo
    echo "Crashes are in $build/crashes/; the logs in $work/<target>/log."
fi
exit "$failed"
