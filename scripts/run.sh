#!/usr/bin/env bash
# Installs what is needed, builds the application bundle with its stand-ins (not the tests),
# starts a private pcscd with a virtual reader (as root, when none runs yet), seeds the simulated
# service, and starts the application.
#
# The agent runs as a systemd user unit: under the user's own manager where one answers on the
# session bus (a desktop session), else under a private one that this script starts as root
# (scripts/user-manager.sh, home: this user's) and stops when the window quits, with the agent.
# Without either (not root, no manager), the bundle's own job runner stands in.
#
# Without a display, the window goes on a private virtual display served over VNC on 127.0.0.1
# only, with a one-time password (scripts/headless.sh); both stop when the window quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target kivu_run_targets

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/pcscd.sh start || echo "note: no private pcscd started; a reader already served by pcscd still works" >&2
fi
bash scripts/demo-service.sh

manager_answers() {
  timeout 5 busctl --user call org.freedesktop.systemd1 /org/freedesktop/systemd1 \
    org.freedesktop.DBus.Peer Ping >/dev/null 2>&1
}
if ! manager_answers && [ "$(id -u)" -eq 0 ]; then
  if bash scripts/user-manager.sh start; then

    # The private manager goes with the window, and the agent with it, however the window ends.
    trap 'bash scripts/user-manager.sh stop' EXIT
    eval "$(bash scripts/user-manager.sh env | sed 's/^/export /')"
    echo "the agent runs under a private systemd user manager; to look at it:"
    echo "  $(bash scripts/user-manager.sh env | paste -sd ' ' -) systemctl --user status com.kivu.rfid-bridge"
  else
    echo "note: no systemd user manager; the bundle's own job runner keeps the agent running" >&2
  fi
fi

app="build/Kivu RFID Bridge.app/Contents/MacOS/Kivu RFID Bridge"
status=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  "$app" "$@" || status=$?
else
  bash scripts/headless.sh "$app" "$@" || status=$?
fi
exit "$status"
