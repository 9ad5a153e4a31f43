# Sourced by the scripts that start a daemon of their own as root and stop it by its pid
# (pcscd.sh, user-manager.sh). Before sourcing, a script sets `script` (its name, for messages)
# and, before calling serialise or trusted_run_dir, `run_dir`.

# The script's header comment, as its usage text; exits with the given status (2 by default).
usage() {
  local status=${1:-2}
  sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' >&$((status == 0 ? 1 : 2))
  exit "$status"
}

say() { printf '%s: %s\n' "$script" "$*"; }
fail() {
  local status=$1
  shift
  printf '%s: %s\n' "$script" "$*" >&2
  exit "$status"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# True while the pid is a process that has not exited. An exited process can linger as a zombie
# until its parent reaps it; that one no longer counts.
is_running() {
  local state
  state=$(sed -e 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# Waits until the pid is gone, at most the given seconds.
wait_for_exit() {
  local pid=$1 deadline
  deadline=$(($(now_ms) + $2 * 1000))
  while is_running "$pid"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# The daemon runs as root with what its run directory holds: a run directory that someone else
# owns or may write (the defaults are under /tmp) would let them choose what root runs.
trusted_run_dir() {
  local owner mode
  [ -d "$run_dir" ] && [ ! -L "$run_dir" ] || fail 6 "$run_dir is not a directory"
  owner=$(stat -c %u -- "$run_dir")
  mode=$(stat -c %a -- "$run_dir")
  [ "$owner" = "$(id -u)" ] || fail 6 "$run_dir belongs to uid $owner, not to this user; remove it or choose another"
  (((8#$mode & 8#022) == 0)) || fail 6 "$run_dir can be written by its group or others (mode $mode); remove it or choose another"
}

# Start and stop take turns on one run directory, so two callers cannot both start a daemon.
serialise() {
  mkdir -p -m 0700 "$run_dir"
  # Checked before root writes anything there. Without root nothing starts anyway (exit 4).
  [ "$(id -u)" -ne 0 ] || trusted_run_dir
  exec 9>>"$run_dir/.lock"
  flock -w 30 9 || fail 1 "another $script is still busy with $run_dir"
}
