# Shared by the benchmark scripts (sourced, not run): private worlds, each a home and runtime
# folder with a signed-in agent running under one job runner; a display (Xvfb when there is none);
# and a cleanup that ends everything started here, by pid.
#
# Job runners:
#   launchd  the bundle's stand-in, with no session bus at all (the bus address names a socket
#            that does not exist, so that nothing starts one on the display's behalf);
#   systemd  a private systemd user manager with its own session bus (scripts/user-manager.sh,
#            which needs root), whose home is the world's.
# Worlds share nothing, so the same label runs in each without the job runners meeting.
#
# KIVU_BUILD names the build folder (default: build, beside this folder). TMPDIR (default /tmp)
# is where the scratch folder goes.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${KIVU_BUILD:-$bench_root/build}" && pwd)
BUNDLE="$BUILD/Kivu RFID Bridge.app"
APP="$BUNDLE/Contents/MacOS/Kivu RFID Bridge"
LAUNCHCTL="$BUNDLE/Contents/Helpers/launchctl"
AGENT="$BUNDLE/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS/Kivu RFID Bridge Agent"
BENCH_BIN="$BUILD/bench"
unset KIVU_RFID_LABEL
LABEL=com.kivu.rfid-bridge
TARGET="gui/$(id -u)/$LABEL"
SANDBOX=
bench_pids=()
bench_cgroup=
bench_worlds=()
bench_managers=()
declare -A world_env=() world_support=() world_runner=()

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

# Runs a command in a world: bench_in WORLD COMMAND…
bench_in() {
  local world=$1
  shift
  # shellcheck disable=SC2086
  env ${world_env[$world]} "$@"
}

# bench_spawn in a world; env becomes the command, so last_pid is the command's own pid.
bench_spawn_in() {
  local world=$1
  shift
  # shellcheck disable=SC2086
  env ${world_env[$world]} "$@" >/dev/null 2>&1 &
  bench_pids+=($!)
  last_pid=$!
}

bench_teardown() {
  local pid world
  for pid in "${bench_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for world in "${bench_worlds[@]}"; do
    if [ "${world_runner[$world]}" = launchd ]; then
      bench_in "$world" "$LAUNCHCTL" bootout "$TARGET" >/dev/null 2>&1 || true
    fi
  done
  for pid in "${bench_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  # Stopping a manager stops its units, the agent among them, and leaves no cgroup behind.
  for world in "${bench_managers[@]}"; do
    bash "$bench_root/scripts/user-manager.sh" stop "$world" >/dev/null 2>&1 || true
  done
  if [ -n "$bench_cgroup" ] && [ -d "$bench_cgroup" ]; then
    local group
    for group in "$bench_cgroup"/*/; do
      [ -d "$group" ] || continue
      echo 1 >"$group/cgroup.kill" 2>/dev/null || true
      for _ in $(seq 100); do rmdir "$group" 2>/dev/null && break; sleep 0.05; done
    done
    rmdir "$bench_cgroup" 2>/dev/null || true
  fi
  if [ -n "$SANDBOX" ]; then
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

bench_sandbox() {
  [ -z "$SANDBOX" ] || return 0
  SANDBOX=$(mktemp -d "${TMPDIR:-/tmp}/kivu-bench.XXXXXX")
  trap bench_teardown EXIT
  # A program started outside every world finds no bus either, rather than have one started for
  # it on the display, which would outlive the benchmark.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$SANDBOX/no-bus"
  bench_display
}

# Exact CPU time of a program and of every process it starts, where a cgroup2 hierarchy is
# writable (as root): each program tracked goes into a cgroup of its own, whose cpu.stat counts
# its children too, to the microsecond, whereas the clock-tick figures of /proc/PID/stat move in
# steps of 10 ms.
#   bench_track NAME PID    (false where it cannot be done)
#   bench_cpu_us NAME
bench_track() {
  local name=$1 pid=$2 dir
  if [ -z "$bench_cgroup" ]; then
    for dir in /sys/fs/cgroup/unified /sys/fs/cgroup; do
      if [ "$(stat -fc %T "$dir" 2>/dev/null)" = cgroup2fs ] && [ -w "$dir" ]; then
        bench_cgroup="$dir/kivu-bench-${SANDBOX##*.}"
        break
      fi
    done
    [ -n "$bench_cgroup" ] && mkdir -p "$bench_cgroup" 2>/dev/null || {
      bench_cgroup=
      return 1
    }
  fi
  mkdir -p "$bench_cgroup/$name" && echo "$pid" >"$bench_cgroup/$name/cgroup.procs"
}

bench_cpu_us() {
  awk '$1 == "usage_usec" { print $2 }' "$bench_cgroup/$1/cpu.stat"
}

# Whether a world with this job runner can be made here.
bench_can_run() {
  case $1 in
  launchd) return 0 ;;
  systemd)
    if [ "$(id -u)" -ne 0 ]; then
      echo "the systemd job runner needs a private user manager, which needs root: skipped" >&2
      return 1
    fi
    ;;
  *)
    echo "unknown job runner: $1 (launchd or systemd)" >&2
    return 1
    ;;
  esac
}

# A world: a home with the support files of a signed-in bridge with an event on now, and the
# agent loaded by `ensure` under the job runner, as the application would, and writing its status.
#   bench_world NAME launchd|systemd
bench_world() {
  local name=$1 runner=$2 dir home runtime bus line
  bench_can_run "$runner" || return 1
  bench_sandbox
  dir="$SANDBOX/$name"
  home="$dir/home"
  mkdir -p "$home"
  if [ "$runner" = systemd ]; then
    mkdir -m 700 "$dir/manager"
    if ! KIVU_USER_MANAGER_HOME=$home bash "$bench_root/scripts/user-manager.sh" start "$dir/manager" >/dev/null; then
      echo "the private user manager did not start" >&2
      return 1
    fi
    bench_managers+=("$dir/manager")
    while IFS= read -r line; do
      case $line in
      XDG_RUNTIME_DIR=*) runtime=${line#*=} ;;
      DBUS_SESSION_BUS_ADDRESS=*) bus=${line#*=} ;;
      esac
    done < <(bash "$bench_root/scripts/user-manager.sh" env "$dir/manager")
  else
    runtime="$dir/run"
    mkdir -m 700 "$runtime"
    bus="unix:path=$runtime/no-bus"
  fi
  case "$home$runtime$bus" in *[[:space:]]*)
    echo "the scratch folder's path holds a space: set TMPDIR to one without" >&2
    return 1
    ;;
  esac
  world_env[$name]="HOME=$home XDG_RUNTIME_DIR=$runtime DBUS_SESSION_BUS_ADDRESS=$bus KIVU_SERVICE_MANAGER=$runner"
  world_runner[$name]=$runner
  world_support[$name]="$home/Library/Application Support/$LABEL"
  bench_worlds+=("$name")

  bench_in "$name" bash "$bench_root/scripts/demo-service.sh" >/dev/null
  (umask 077 && printf '{"user_email": "ada@example.org", "user_name": "Ada Lovelace", "organization_name": "Kivu Club"}\n' \
    >"${world_support[$name]}/credentials.json")
  if ! bench_in "$name" "$APP" ensure >/dev/null; then
    echo "the agent did not start under $runner (ensure failed)" >&2
    return 1
  fi
  local i
  for i in $(seq 200); do
    [ -s "${world_support[$name]}/status.json" ] && return 0
    sleep 0.05
  done
  echo "the agent wrote no status.json under $runner" >&2
  return 1
}

# One world, whose environment this shell takes on: for scripts that measure one job runner.
#   bench_setup [launchd|systemd]   (default: KIVU_BENCH_RUNNER, else launchd)
bench_setup() {
  local runner=${1:-${KIVU_BENCH_RUNNER:-launchd}} word
  bench_world main "$runner" || return 1
  for word in ${world_env[main]}; do
    export "${word?}"
  done
  SUPPORT=${world_support[main]}
}

# The pid of the agent's process, as its job runner reports it.
bench_agent_pid() {
  local world=$1
  if [ "${world_runner[$world]}" = systemd ]; then
    bench_in "$world" systemctl --user show -P MainPID "$LABEL.service"
  else
    bench_in "$world" "$LAUNCHCTL" print "$TARGET" | awk '$1 == "pid" && $2 == "=" { print $3; exit }'
  fi
}

# Drops one tap of a known badge, as a script should: written under a dot-name, then renamed.
#   bench_tap [WORLD]
bench_tap() {
  local support=${world_support[${1:-main}]}
  printf '04A1B2C3\n' >"$support/service/taps/.bench"
  mv "$support/service/taps/.bench" "$support/service/taps/bench-$(date +%s%N)"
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
