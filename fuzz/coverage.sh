#!/usr/bin/env bash
# Line coverage of every parser by the fuzz corpora. Builds the targets with clang's source-based
# coverage into build-fuzz-cov/, replays each target's corpus once (the working corpus of the
# last fuzz/run.sh when there is one, else the seeds in fuzz/corpus/) and prints, per parser
# source file, the lines the corpora reach.
#   fuzz/coverage.sh [target...]
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
# shellcheck source=fuzz/lib.sh
source "$here/lib.sh"
build="${FUZZ_COVERAGE_DIR:-$root/build-fuzz-cov}"
runs="${FUZZ_BUILD_DIR:-$root/build-fuzz}/work"

tool() {
    local name="$1"
    if command -v "$name" >/dev/null; then
        echo "$name"
    else
        echo "$name-$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)"
    fi
}
profdata="$(tool llvm-profdata)"
cov="$(tool llvm-cov)"

fuzz_pick_targets "$@"
fuzz_build "$build" ON "${targets[@]}" || exit 1

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for target in "${targets[@]}"; do
    corpus="$runs/$target/corpus"
    [[ -d "$corpus" ]] || corpus="$here/corpus/$target"
    scratch="$profiles/$target.tmp"
    mkdir -p "$scratch"
    # -runs=0 runs every input of the corpus once and nothing else.
    TMPDIR="$scratch" LLVM_PROFILE_FILE="$profiles/$target.profraw" nice -n 19 "$build/$target" -runs=0 \
        "$corpus" >"$profiles/$target.log" 2>&1
    rm -rf "$scratch"
    echo "$target: replayed $(find "$corpus" -type f | wc -l) inputs from ${corpus#"$root"/}"
    objects+=(-object "$build/$target")
done
"$profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata" || exit 1

# The files that hold parsers, and the writers whose output the targets read back; the rest of
# what the targets link is there to drive them.
parsers=(
    src/agent/Config.cpp src/agent/LaunchState.cpp src/agent/LineSplitter.cpp src/agent/PropertyList.cpp
    src/agent/TextRules.cpp src/status/BridgeStatus.cpp src/status/JsonFields.cpp src/status/OccurrenceTime.cpp
    src/model/SignIn.cpp src/model/Updates.cpp
    standins/agent/files/BundleInfo.cpp standins/agent/reader/CardUid.cpp standins/agent/service/CheckIn.cpp
    standins/agent/files/ConfigEdit.cpp standins/agent/files/Credentials.cpp standins/agent/signin/HttpRequest.cpp
    standins/agent/service/Schedule.cpp standins/agent/service/ServiceFiles.cpp standins/agent/signin/SignInForm.cpp
    standins/agent/bridge/StatusSnapshot.cpp standins/agent/service/VersionNumber.cpp
    standins/launchd/JobDefinition.cpp standins/launchd/JobPrintout.cpp standins/launchd/JobState.cpp
    standins/launchd/JobStore.cpp standins/launchd/JobSummary.cpp standins/launchd/ServiceTarget.cpp
    standins/card/Bytes.cpp standins/card/CardOptions.cpp standins/card/ContactlessCard.cpp
    standins/card/VpcdFrames.cpp
)
files=()
for file in "${parsers[@]}"; do
    files+=("$root/$file")
done

"$cov" export -summary-only -instr-profile="$profiles/all.profdata" "${objects[@]:1}" "${files[@]}" \
    >"$profiles/summary.json" || exit 1
python3 - "$profiles/summary.json" "$root" <<'EOF'
import json, os, sys
summary = json.load(open(sys.argv[1]))
root = os.path.realpath(sys.argv[2])
rows = {}
for data in summary["data"]:
    for entry in data["files"]:
        name = os.path.relpath(os.path.realpath(entry["filename"]), root)
        rows[name] = entry["summary"]["lines"]
print("\n%-40s %7s %7s %7s" % ("parser source", "lines", "covered", "cover"))
for name in sorted(rows):
    lines = rows[name]
    print("%-40s %7d %7d %6.1f%%" % (name, lines["count"], lines["covered"], lines["percent"]))
EOF
