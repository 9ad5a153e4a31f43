#!/usr/bin/env bash
# Starts, stops and reports a private pcscd whose readers are vpcd's two virtual ones, named like
# a contactless desk reader: "ACS ACR122U PICC Interface 00 00" (port 35963) and "… 00 01"
# (port 35964). A card is put on them with kivu-virtual-card. See docs/virtual-reader.md.
#
# Usage: scripts/pcscd.sh start|stop|status [RUN_DIR]
#   RUN_DIR (default: $KIVU_PCSCD_DIR, else /tmp/kivu-pcscd) holds the reader configuration,
#   pcscd.pid and pcscd.log. It must be root's alone: pcscd loads what its configuration names.
#
# vpcd listens for cards on every interface and has no setting for the address, so pcscd runs
# with a small preloaded library (standins/card/loopback_only.cpp, compiled into RUN_DIR) that
# binds those ports to 127.0.0.1: nothing beyond loopback can put a card on the reader.
#
# There is no service manager on these machines, and pcscd serves one socket per machine
# (/run/pcscd/pcscd.comm), so this script runs pcscd itself as root and refuses to start a second
# one. Only the pcscd it started is ever stopped, by the pid it recorded.
#
# Exit status:
#   0  start: running with the reader listed (also when it already was)
#      stop: not running any more (also when it was not)
#      status: running with the reader listed
#   1  it failed: pcscd exited, did not list the reader, or did not stop in time
#   2  usage error
#   3  start: another pcscd is running;  status: not running
#   4  start/stop: not root
#   5  start: a package is missing (bash scripts/install-deps.sh installs it)
#   6  the run directory is not root's alone
set -euo pipefail
script=pcscd.sh
source "$(dirname "$0")/lib/daemon.sh"

readonly reader_name='ACS ACR122U PICC Interface 00 00'
readonly driver=/usr/lib/pcsc/drivers/serial/libifdvpcd.so
readonly system_pid_file=/run/pcscd/pcscd.pid
readonly loopback_source=$(cd "$(dirname "$0")/.." && pwd)/standins/card/loopback_only.cpp
readonly ready_timeout_s=10
readonly stop_timeout_s=10 # a clean exit takes about 1.5 s
readonly kill_timeout_s=5

if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
command=$1
run_dir=${2:-${KIVU_PCSCD_DIR:-/tmp/kivu-pcscd}}
run_dir=$(realpath -m -- "$run_dir")
config_dir=$run_dir/reader.conf.d
pid_file=$run_dir/pcscd.pid
log_file=$run_dir/pcscd.log
loopback_library=$run_dir/loopback-only.so

is_live_pcscd() {
  [ "$(cat "/proc/$1/comm" 2>/dev/null)" = pcscd ] && is_running "$1"
}

# True when the pid is the pcscd this script started with this run directory's configuration.
is_ours() {
  local pid=$1
  is_live_pcscd "$pid" || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF -- "$config_dir"
}

recorded_pid() {
  local pid
  [ -r "$pid_file" ] || return 1
  pid=$(tr -dc '0-9' <"$pid_file")
  [ -n "$pid" ] || return 1
  echo "$pid"
}

# Our pcscd's pid, when it runs.
our_pid() {
  local pid
  pid=$(recorded_pid) || return 1
  is_ours "$pid" || return 1
  echo "$pid"
}

# Any pcscd that runs: by the service's own pid file, or by process name (one still starting has
# no pid file yet). Called only while ours does not run.
other_pcscd() {
  local pid
  if [ -r "$system_pid_file" ]; then
    pid=$(tr -dc '0-9' <"$system_pid_file")
    if [ -n "$pid" ] && is_live_pcscd "$pid"; then
      echo "$pid"
      return 0
    fi
  fi
  for pid in $(pgrep -x pcscd || true); do
    if is_live_pcscd "$pid"; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

# A pcscd that was killed outright leaves its socket and pid file behind, and a new one refuses to
# start over them while the old pid still exists (as a zombie, until reaped). Remove them only
# when no pcscd runs and nothing answers on the socket.
clear_stale_files() {
  local socket
  socket=$(dirname "$system_pid_file")/pcscd.comm
  [ -e "$socket" ] || return 0
  other_pcscd >/dev/null && return 0
  if [[ $(timeout 5 pcsc_scan -r 2>&1) == *'Service not available'* ]]; then
    say "removing the files of a pcscd that did not exit cleanly"
    rm -f "$socket" "$system_pid_file"
  fi
}

# Read whole first: grep -q leaving early would fail the pipeline under pipefail.
reader_listed() {
  local listing
  listing=$(timeout 5 pcsc_scan -r 2>/dev/null) || return 1
  [[ $listing == *"$reader_name"* ]]
}

wait_until_ready() {
  local pid=$1 deadline
  deadline=$(($(now_ms) + ready_timeout_s * 1000))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    # Until setsid has exec'd pcscd, the pid still carries setsid's name.
    if ! is_running "$pid"; then
      say "pcscd (pid $pid) exited while starting; the end of $log_file:" >&2
      tail -n 20 "$log_file" >&2 || true
      return 1
    fi
    is_live_pcscd "$pid" && reader_listed && return 0
    sleep 0.05
  done
  say "pcscd (pid $pid) did not list \"$reader_name\" within ${ready_timeout_s} s; see $log_file" >&2
  return 1
}

readers() {
  timeout 5 pcsc_scan -r 2>/dev/null | sed -n 's/^[0-9]*: //p' | paste -sd ',' - | sed 's/,/, /g'
}

write_config() {
  mkdir -p "$config_dir"
  # The DEVICENAME port is vpcd's first port; the second reader takes the next one.
  cat >"$config_dir/vpcd" <<'EOF'
FRIENDLYNAME "ACS ACR122U PICC Interface"
DEVICENAME /dev/null:0x8C7B
LIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so
CHANNELID 0x8C7B
EOF
}

need_root() {
  [ "$(id -u)" -eq 0 ] || fail 4 "pcscd must run as root (it owns /run/pcscd); run this script as root."
}

start() {
  need_root
  local tool pid other
  for tool in pcscd pcsc_scan c++; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
      fail 5 "$tool is missing; run: bash scripts/install-deps.sh"
  done
  [ -e "$driver" ] || fail 5 "the vpcd driver ($driver) is missing; run: bash scripts/install-deps.sh"

  if pid=$(our_pid); then
    wait_until_ready "$pid" || exit 1
    say "already running (pid $pid); readers: $(readers)"
    return 0
  fi
  if other=$(other_pcscd); then
    fail 3 "another pcscd is running (pid $other) and only one can serve $(dirname "$system_pid_file")/pcscd.comm;" \
      "stop it first, or use it as it is."
  fi

  rm -f "$pid_file"
  clear_stale_files
  write_config
  c++ -shared -fPIC -O2 -o "$loopback_library" "$loopback_source" -ldl ||
    fail 5 "cannot compile $loopback_source; run: bash scripts/install-deps.sh"
  local pcscd_program
  pcscd_program=$(command -v pcscd || echo /usr/sbin/pcscd)
  # Its own session, so that a terminal's Ctrl-C or the end of the calling shell leaves it alone;
  # setsid execs pcscd in place, so $! is pcscd's pid. It must not keep the run directory's lock (see serialise).
  LD_PRELOAD=$loopback_library setsid "$pcscd_program" --foreground --config "$config_dir" \
    </dev/null >>"$log_file" 2>&1 9>&- &
  pid=$!
  echo "$pid" >"$pid_file"
  if ! wait_until_ready "$pid"; then
    stop_pid "$pid" >/dev/null 2>&1 || true
    rm -f "$pid_file"
    # Two starts with different run directories at once: pcscd lets only one of them in.
    if other=$(other_pcscd); then
      fail 3 "another pcscd (pid $other) started meanwhile"
    fi
    exit 1
  fi
  say "running (pid $pid, config $config_dir); readers: $(readers)"
}

stop_pid() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || true
  if wait_for_exit "$pid" "$stop_timeout_s"; then
    return 0
  fi
  say "pcscd (pid $pid) did not stop within ${stop_timeout_s} s; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  wait_for_exit "$pid" "$kill_timeout_s" || return 1
  clear_stale_files
}

stop() {
  local pid
  if ! pid=$(our_pid); then
    rm -f "$pid_file"
    say "not running"
    return 0
  fi
  need_root
  if ! stop_pid "$pid"; then
    fail 1 "pcscd (pid $pid) is still there"
  fi
  rm -f "$pid_file"
  say "stopped (pid $pid)"
}

status() {
  local pid
  if ! pid=$(our_pid); then
    say "not running"
    exit 3
  fi
  if ! reader_listed; then
    say "running (pid $pid), but \"$reader_name\" is not listed" >&2
    exit 1
  fi
  say "running (pid $pid); readers: $(readers)"
}

case $command in
start) serialise && start ;;
stop) serialise && stop ;;
status) status ;;
-h | --help | help) usage 0 ;;
*) usage ;;
esac
