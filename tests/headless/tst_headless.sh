#!/usr/bin/env bash
# scripts/headless.sh (the display of ./scripts/run.sh on a machine without one): while the program
# runs, the virtual display and the VNC server listen on loopback only and ask for what only this
# user has; when it ends, both are gone, and so are the cookie and the password.
# Usage: tst_headless.sh PATH/TO/headless.sh    Exit status: 0 passed, 1 failed, 77 skipped.
set -uo pipefail
headless=$1
for tool in Xvfb xauth x11vnc; do
  command -v "$tool" >/dev/null || {
    echo "SKIP: $tool is not installed (bash scripts/install-deps.sh installs it)"
    exit 77
  }
done

failures=0
check() { # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then echo "PASS   : $name"; else
    echo "FAIL!  : $name"
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# Runs as the program: notes what the test looks at, while the display is up.
cat >"$work/probe.sh" <<'PROBE'
set -u
out=$1
runner=$PPID
{
  echo "display=$DISPLAY"
  echo "session=$(dirname "$XAUTHORITY")"
  for pid in $(pgrep -P "$runner"); do
    name=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
    case $name in Xvfb | x11vnc) ;; *) continue ;; esac
    echo "process=$pid $name"
    # Socket inodes of the process, then the listening rows of those sockets.
    inodes=$(ls -l "/proc/$pid/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\].*/\1/p' | paste -sd'|' -)
    [ -n "$inodes" ] || continue
    awk -v inodes="^($inodes)$" -v name="$name" \
      '$4 == "0A" && $10 ~ inodes { split($2, a, ":"); print name, a[1], a[2] }' /proc/net/tcp /proc/net/tcp6 |
      while read -r who address port; do echo "listener=$who $address $((16#$port))"; done
  done
} >"$out"
# The VNC server's port, tried from outside loopback and through its own handshake.
port=$(sed -n 's/^listener=x11vnc [0-9A-F]* //p' "$out" | head -n1)
echo "port=$port" >>"$out"
for address in $(hostname -I 2>/dev/null); do
  case $address in fe80:*) continue ;; esac
  if timeout 3 bash -c "exec 3<>/dev/tcp/$address/$port" 2>/dev/null; then
    echo "reachable=$address" >>"$out"
  else
    echo "unreachable=$address" >>"$out"
  fi
done
exec 3<>"/dev/tcp/127.0.0.1/$port"
version=$(timeout 5 head -c 12 <&3)
printf 'RFB 003.008\n' >&3
types=$(timeout 5 head -c 2 <&3 | od -An -tu1 | tr -s ' ')
exec 3<&-
echo "version=$version" >>"$out"
echo "security=$types" >>"$out"
for file in "$(dirname "$XAUTHORITY")" "$XAUTHORITY" "$(dirname "$XAUTHORITY")/vnc-password"; do
  echo "mode=$(stat -c '%a' "$file") $(basename "$file")" >>"$out"
done
if command -v xdpyinfo >/dev/null; then
  if XAUTHORITY=/nonexistent xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
    echo "x_without_cookie=connected" >>"$out"
  else
    echo "x_without_cookie=refused" >>"$out"
  fi
fi
exit 7
PROBE

bash "$headless" bash "$work/probe.sh" "$work/facts" 2>"$work/stderr"
status=$?
facts=$(cat "$work/facts" 2>/dev/null)
value() { sed -n "s/^$1=//p" <<<"$facts"; }
echo "--- what the probe saw"
echo "$facts"
echo "---"

check "the program's exit status is kept" [ "$status" -eq 7 ]
check "a virtual display and a VNC server ran" \
  bash -c '[ "$(grep -c "^process=.* Xvfb$" <<<"$1")" -eq 1 ] && [ "$(grep -c "^process=.* x11vnc$" <<<"$1")" -eq 1 ]' _ "$facts"
check "the VNC server listens" [ -n "$(value port)" ]
# 127.0.0.1 and ::1 as the kernel prints them on a little-endian machine.
check "nothing listens beyond loopback" \
  bash -c '! grep "^listener=" <<<"$1" | grep -vE " (0100007F|00000000000000000000000001000000) [0-9]+$"' _ "$facts"
if [ -n "$(value unreachable)$(value reachable)" ]; then
  check "the VNC port is not reachable on the machine's other addresses" [ -z "$(value reachable)" ]
else
  echo "SKIP   : the VNC port from another address: this machine has no address beyond loopback"
fi
check "it speaks VNC" [ "$(value version)" = "RFB 003.008" ]
check "it asks for the password, and only that (one type: VNC authentication)" [ "$(value security)" = " 1 2" ]
check "the folder, the cookie and the password are this user's alone" \
  bash -c '[ "$(grep -c "^mode=" <<<"$1")" -eq 3 ] && [ -z "$(grep "^mode=" <<<"$1" | grep -vE "^mode=(700|600) ")" ]' _ "$facts"
if [ -n "$(value x_without_cookie)" ]; then
  check "the display refuses a client without the cookie" [ "$(value x_without_cookie)" = refused ]
else
  echo "SKIP   : a client without the cookie: xdpyinfo is not installed"
fi
check "how to connect is printed" grep -q "ssh -N -L $(value port):127.0.0.1:$(value port)" "$work/stderr"
gone() {
  local pid
  for pid in $(sed -n 's/^process=\([0-9]*\) .*/\1/p' <<<"$facts"); do
    ! kill -0 "$pid" 2>/dev/null || return 1
  done
}
check "both stop when the program ends" gone
check "the cookie and the password are removed" [ ! -e "$(value session)" ]

[ "$failures" -eq 0 ]
