#!/usr/bin/env bash
# Usage: scripts/headless.sh PROGRAM [ARGUMENTS...]
#
# Runs the program on a private virtual display served over VNC, for a machine without a display:
# - Xvfb, reachable only with a cookie kept in a folder of this user's (no TCP listener);
# - x11vnc on 127.0.0.1 only, asking for a one-time password kept in a file only this user can
#   read; from another machine, reach it through an SSH tunnel (printed on standard error).
# Both stop, by their pids, when the program ends; the folder is removed. The exit status is the
# program's.
set -euo pipefail
[ $# -ge 1 ] || {
  sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' >&2
  exit 2
}
for tool in Xvfb xauth x11vnc; do
  command -v "$tool" >/dev/null || {
    echo "headless.sh: $tool is missing; run: bash scripts/install-deps.sh" >&2
    exit 5
  }
done

readonly ready_timeout_s=10
session=$(mktemp -d -t kivu-display.XXXXXXXX) # 0700: the cookie and the password live here
xvfb_pid=
vnc_pid=
stop_display() {
  # Only the two processes started here, by their pids.
  [ -z "$vnc_pid" ] || kill "$vnc_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf -- "$session"
}
trap stop_display EXIT
trap 'exit 130' INT TERM

# Polls until the command succeeds, at most ready_timeout_s; false when it never did.
wait_for() {
  local deadline=$((SECONDS + ready_timeout_s))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# An X display that needs this cookie: no other user can put a client on it.
cookie=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
export XAUTHORITY=$session/Xauthority
display_number=
for number in $(seq 90 130); do
  [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ] || continue
  [ -e "$XAUTHORITY" ] || (umask 077 && : >"$XAUTHORITY")
  xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
  Xvfb ":$number" -screen 0 1280x900x24 -nolisten tcp -auth "$XAUTHORITY" >"$session/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if wait_for test -S "/tmp/.X11-unix/X$number" && kill -0 "$xvfb_pid" 2>/dev/null; then
    display_number=$number
    break
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
done
[ -n "$display_number" ] || {
  echo "headless.sh: could not start a virtual display (Xvfb); see above" >&2
  exit 1
}
export DISPLAY=:$display_number
# The program and the VNC server use this display and nothing else; x11vnc refuses to serve X
# when it sees any sign of a Wayland session, even an empty one.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

# A one-time password, in a file only this user can read. VNC's own scheme uses 8 characters.
password_file=$session/vnc-password
(umask 077 && head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | cut -c1-8 >"$password_file")
x11vnc -display "$DISPLAY" -auth "$XAUTHORITY" -localhost -passwdfile "$password_file" \
  -autoport 5900 -forever -shared >"$session/x11vnc.log" 2>&1 &
vnc_pid=$!
port_line() { grep -m1 '^PORT=' "$session/x11vnc.log"; }
if ! wait_for port_line >/dev/null; then
  echo "headless.sh: the VNC server did not start; its log:" >&2
  cat "$session/x11vnc.log" >&2
  exit 1
fi
port=$(port_line | cut -d= -f2)

cat >&2 <<TEXT
No display here: the window is on a private virtual display, served by VNC on 127.0.0.1:$port only.
  Password (one-time, readable by you only): cat $password_file
  From another machine: ssh -N -L $port:127.0.0.1:$port $(id -un)@$(hostname -f 2>/dev/null || hostname)
  then point a VNC viewer at localhost:$port.
The display and the VNC server stop when the window quits.
TEXT
status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
