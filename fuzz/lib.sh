# shellcheck shell=bash
# Shared by fuzz/run.sh and fuzz/coverage.sh (sourced, not run).

fuzz_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The targets named on the command line, or every fuzz_*.cpp beside this file; into `targets`.
fuzz_pick_targets() {
    if (($# > 0)); then
        targets=("$@")
    else
        targets=()
        local source
        for source in "$fuzz_here"/fuzz_*.cpp; do
            targets+=("$(basename "$source" .cpp)")
        done
    fi
}

# Configures (once) and builds the targets in a folder with clang at the lowest priority, with
# KIVU_FUZZ_COVERAGE set to the given ON or OFF; on failure shows the end of the build log.
fuzz_build() {
    local build="$1" coverage="$2"
    shift 2
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
        CC=clang CXX=clang++ nice -n 19 cmake -S "$fuzz_here" -B "$build" -G Ninja \
            -DKIVU_FUZZ_COVERAGE="$coverage" >/dev/null || return 1
    fi
    nice -n 19 cmake --build "$build" -j 1 --target "$@" >"$build/build.log" 2>&1 || {
        tail -n 40 "$build/build.log"
        return 1
    }
}
