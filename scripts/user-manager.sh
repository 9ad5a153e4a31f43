#!/usr/bin/env bash
# Starts, stops and reports a private systemd user manager ("systemd --user") with its own session
# bus, for machines where systemd is not PID 1 (containers, CI). On a desktop the user's own
# manager is used instead and this script is not needed.
#
# Usage: scripts/user-manager.sh start|stop|status|env [RUN_DIR]
#   RUN_DIR (default: $KIVU_USER_MANAGER_DIR, else /tmp/kivu-user-manager) holds manager.pid,
#   manager.log, the runtime folder (XDG_RUNTIME_DIR, with the session bus at runtime/bus) and the
#   name of the manager's cgroup. It must be root's alone.
#   KIVU_USER_MANAGER_HOME (default: $HOME) is the manager's home: its units are read from
#   HOME/.config/systemd/user, and the units it starts run with that HOME.
#   KIVU_USER_MANAGER_ENV: NAME=VALUE words added to the manager's environment, which every unit
#   it starts inherits (tests use it for the agent's timings).
#   `env` prints the two variables that reach the manager and its bus:
#     XDG_RUNTIME_DIR=… and DBUS_SESSION_BUS_ADDRESS=unix:path=…/bus
#
# How it runs without systemd as PID 1: in a private mount namespace, with a tmpfs on /run/systemd
# holding an empty /run/systemd/system (never made on the host, where apt's scripts would take it
# for a booted systemd); in a cgroup of its own under the cgroup2 hierarchy; as root, with a
# minimal environment, since the manager hands its environment to every unit. Stopping asks it to
# exit, waits for its pid, kills what is left in its cgroup, removes the cgroups deepest first and
# the sockets it leaves behind: nothing of it remains.
#
# Exit status:
#   0  start: running and answering on its bus (also when it already was)
#      stop: not running any more (also when it was not)
#      status: running and answering
#   1  it failed: the manager exited, did not answer in time, or did not stop
#   2  usage error
#   3  status: not running
#   4  start/stop: not root
#   5  start: no writable cgroup2 hierarchy, or a tool is missing
#   6  the run directory is not root's alone
set -euo pipefail
script=user-manager.sh
source "$(dirname "$0")/lib/daemon.sh"

readonly manager_program=/lib/systemd/systemd
readonly ready_timeout_s=15
readonly exit_timeout_s=10
readonly kill_timeout_s=5

if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
command=$1
run_dir=${2:-${KIVU_USER_MANAGER_DIR:-/tmp/kivu-user-manager}}
run_dir=$(realpath -m -- "$run_dir")
runtime_dir=$run_dir/runtime
pid_file=$run_dir/manager.pid
log_file=$run_dir/manager.log
cgroup_file=$run_dir/cgroup
bus_address=unix:path=$runtime_dir/bus

# True when the pid is a user manager started from this run directory.
is_ours() {
  local pid=$1
  is_running "$pid" || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qx -- '--user' || return 1
  tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF -- "XDG_RUNTIME_DIR=$runtime_dir"
}

our_pid() {
  local pid
  [ -r "$pid_file" ] || return 1
  pid=$(tr -dc '0-9' <"$pid_file")
  [ -n "$pid" ] && is_ours "$pid" || return 1
  echo "$pid"
}

user_ctl() { XDG_RUNTIME_DIR=$runtime_dir DBUS_SESSION_BUS_ADDRESS=$bus_address "$@"; }

# The manager answers once it owns its name on its own session bus.
answers() {
  user_ctl timeout 5 busctl --user call org.freedesktop.systemd1 /org/freedesktop/systemd1 \
    org.freedesktop.DBus.Properties Get ss org.freedesktop.systemd1.Manager Version >/dev/null 2>&1
}

cgroup2_root() {
  local dir
  for dir in /sys/fs/cgroup/unified /sys/fs/cgroup; do
    if [ "$(stat -fc %T "$dir" 2>/dev/null)" = cgroup2fs ] && [ -w "$dir" ]; then
      echo "$dir"
      return 0
    fi
  done
  return 1
}

# Every process left in the cgroup and the cgroups below it, killed; the cgroups removed deepest first.
remove_cgroup() {
  local cgroup=$1 deadline pids
  [ -d "$cgroup" ] || return 0
  case $cgroup in /sys/fs/cgroup/*/kivu-user-manager-* | /sys/fs/cgroup/kivu-user-manager-*) ;; *) return 1 ;; esac
  deadline=$(($(now_ms) + kill_timeout_s * 1000))
  while :; do
    pids=$(find "$cgroup" -name cgroup.procs -exec cat {} + 2>/dev/null | sort -u)
    [ -n "$pids" ] || break
    if [ -w "$cgroup/cgroup.kill" ]; then
      echo 1 >"$cgroup/cgroup.kill" 2>/dev/null || true
    else
      # shellcheck disable=SC2086
      kill -KILL $pids 2>/dev/null || true
    fi
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  find "$cgroup" -depth -type d -exec rmdir {} + 2>/dev/null || true
  [ ! -d "$cgroup" ]
}

remove_leftovers() {
  rm -rf -- "$runtime_dir"
  rm -f -- "$pid_file"
}

need_root() {
  [ "$(id -u)" -eq 0 ] || fail 4 "a private user manager needs root (for its cgroup and mount namespace)."
}

start() {
  need_root
  local tool pid root cgroup home
  for tool in unshare setsid busctl systemctl; do
    command -v "$tool" >/dev/null || fail 5 "$tool is missing; run: bash scripts/install-deps.sh"
  done
  [ -x "$manager_program" ] || fail 5 "$manager_program is missing; run: bash scripts/install-deps.sh"
  root=$(cgroup2_root) || fail 5 "no writable cgroup2 hierarchy (/sys/fs/cgroup/unified or /sys/fs/cgroup)"

  if pid=$(our_pid); then
    answers || wait_until_ready "$pid" || exit 1
    say "already running (pid $pid)"
    return 0
  fi
  # What a manager that was killed outright left behind.
  [ -r "$cgroup_file" ] && remove_cgroup "$(cat "$cgroup_file")" || true
  remove_leftovers

  home=${KIVU_USER_MANAGER_HOME:-$HOME}
  mkdir -p -m 0700 "$runtime_dir"
  mkdir -p "$home"
  cgroup=$root/kivu-user-manager-$(stat -c %i "$run_dir")
  mkdir -p "$cgroup"
  echo "$cgroup" >"$cgroup_file"

  # The shell puts itself in the cgroup and execs the manager, so $! is the manager's pid.
  local extra=()
  # shellcheck disable=SC2206
  [ -z "${KIVU_USER_MANAGER_ENV:-}" ] || extra=(${KIVU_USER_MANAGER_ENV})
  setsid unshare -m --propagation private sh -c '
    cgroup=$1 home=$2 runtime=$3 program=$4
    shift 4
    mount -t tmpfs -o mode=0755 tmpfs /run/systemd && mkdir /run/systemd/system &&
    echo $$ >"$cgroup/cgroup.procs" &&
    exec env -i HOME="$home" XDG_RUNTIME_DIR="$runtime" PATH=/usr/local/bin:/usr/bin:/bin USER=root LOGNAME=root \
      SHELL=/bin/sh LANG=C.UTF-8 "$@" "$program" --user' sh "$cgroup" "$home" "$runtime_dir" "$manager_program" \
    "${extra[@]}" </dev/null >>"$log_file" 2>&1 9>&- &
  pid=$!
  echo "$pid" >"$pid_file"
  if ! wait_until_ready "$pid"; then
    stop_manager "$pid" >/dev/null 2>&1 || true
    exit 1
  fi
  say "running (pid $pid, home $home); $(env_lines | paste -sd ' ' -)"
}

wait_until_ready() {
  local pid=$1 deadline
  deadline=$(($(now_ms) + ready_timeout_s * 1000))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    if ! is_running "$pid"; then
      say "the manager (pid $pid) exited while starting; the end of $log_file:" >&2
      tail -n 20 "$log_file" >&2 || true
      return 1
    fi
    answers && return 0
    sleep 0.05
  done
  say "the manager (pid $pid) did not answer within ${ready_timeout_s} s; see $log_file" >&2
  return 1
}

stop_manager() {
  local pid=$1 cgroup=
  [ -r "$cgroup_file" ] && cgroup=$(cat "$cgroup_file")
  user_ctl timeout "$exit_timeout_s" systemctl --user exit >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null || true
  if ! wait_for_exit "$pid" "$exit_timeout_s"; then
    say "the manager (pid $pid) did not exit within ${exit_timeout_s} s; killing what is left" >&2
  fi
  if [ -n "$cgroup" ]; then
    remove_cgroup "$cgroup" || fail 1 "processes are left in $cgroup"
  fi
  kill -KILL "$pid" 2>/dev/null || true
  wait_for_exit "$pid" "$kill_timeout_s" || fail 1 "the manager (pid $pid) is still there"
  rm -f -- "$cgroup_file"
  remove_leftovers
}

stop() {
  local pid
  if ! pid=$(our_pid); then
    if [ -r "$cgroup_file" ]; then
      need_root
      remove_cgroup "$(cat "$cgroup_file")" || fail 1 "processes are left in $(cat "$cgroup_file")"
      rm -f -- "$cgroup_file"
    fi
    remove_leftovers
    say "not running"
    return 0
  fi
  need_root
  stop_manager "$pid"
  say "stopped (pid $pid)"
}

status() {
  local pid
  pid=$(our_pid) || {
    say "not running"
    exit 3
  }
  answers || fail 1 "running (pid $pid), but it does not answer on $bus_address"
  say "running (pid $pid); $(env_lines | paste -sd ' ' -)"
}

env_lines() {
  echo "XDG_RUNTIME_DIR=$runtime_dir"
  echo "DBUS_SESSION_BUS_ADDRESS=$bus_address"
}

case $command in
start) serialise && start ;;
stop) serialise && stop ;;
status) status ;;
env) env_lines ;;
-h | --help | help) usage 0 ;;
*) usage ;;
esac
