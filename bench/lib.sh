# Shared by the benchmark scripts (sourced, not run): a private home and runtime folder with a
# signed-in agent running under the bundle's job runner, a display (Xvfb when there is none),
# and a cleanup that ends everything started here, by pid.
#
# KIVU_BUILD names the build folder (default: build, beside this folder).

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${KIVU_BUILD:-$bench_root/build}" && pwd)
BUNDLE="$BUILD/Kivu RFID Bridge.app"
APP="$BUNDLE/Contents/MacOS/Kivu RFID Bridge"
LAUNCHCTL="$BUNDLE/Contents/Helpers/launchctl"
BENCH_BIN="$BUILD/bench"
unset KIVU_RFID_LABEL
LABEL=com.kivu.rfid-bridge
TARGET="gui/$(id -u)/$LABEL"
bench_pids=()

bench_need() {
  local missing=0 file
  for file in "$APP" "$LAUNCHCTL" "$@"; do
    if [ ! -x "$file" ]; then
      echo "missing: $file (build it first: cmake --build $BUILD)" >&2
      missing=1
    fi
  done
  return $missing
}

# Starts a command in the background and remembers its pid for the cleanup.
bench_spawn() {
  "$@" >/dev/null 2>&1 &
  bench_pids+=($!)
  last_pid=$!
}

bench_teardown() {
  local pid
  for pid in "${bench_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  if [ -n "${SANDBOX:-}" ]; then
    "$LAUNCHCTL" bootout "$TARGET" >/dev/null 2>&1 || true
  fi
  for pid in "${bench_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${SANDBOX:-}" ]; then
    rm -rf "$SANDBOX"
  fi
}

bench_display() {
  export QT_QPA_PLATFORM=xcb
  if [ -n "${DISPLAY:-}" ]; then
    return 0
  fi
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
    n=$((n + 1))
  done
  bench_spawn Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp
  export DISPLAY=":$n"
  local i
  for i in $(seq 100); do
    [ -S "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.05
  done
  echo "Xvfb did not start on :$n" >&2
  return 1
}

# The application's world: home, support files of a signed-in bridge with an event on now, and
# the agent loaded and writing its status.
bench_setup() {
  SANDBOX=$(mktemp -d /tmp/kivu-bench.XXXXXX)
  trap bench_teardown EXIT
  export HOME="$SANDBOX/home"
  export XDG_RUNTIME_DIR="$SANDBOX/run"
  mkdir -p "$HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  SUPPORT="$HOME/Library/Application Support/$LABEL"
  bash "$bench_root/scripts/demo-service.sh" >/dev/null
  (umask 077 && printf '{"user_email": "ada@example.org", "user_name": "Ada Lovelace", "organization_name": "Kivu Club"}\n' \
    >"$SUPPORT/credentials.json")
  bench_display
  if ! "$APP" ensure >/dev/null; then
    echo "the agent did not start (ensure failed)" >&2
    return 1
  fi
  local i
  for i in $(seq 200); do
    [ -s "$SUPPORT/status.json" ] && return 0
    sleep 0.05
  done
  echo "the agent wrote no status.json" >&2
  return 1
}

# Drops one tap of a known badge, as a script should: written under a dot-name, then renamed.
bench_tap() {
  printf '04A1B2C3\n' >"$SUPPORT/service/taps/.bench"
  mv "$SUPPORT/service/taps/.bench" "$SUPPORT/service/taps/bench-$(date +%s%N)"
}

bench_stats() { # reads numbers, one a line; prints "min / median / max"
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "n/a"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f / %.3f / %.3f", v[1], m, v[NR] }'
}

bench_median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print 0; exit }
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
