#!/usr/bin/env bash
# Installs what is needed, builds the application bundle with its stand-ins (not the tests),
# starts a private pcscd with a virtual reader (as root, when none runs yet), seeds the simulated
# service, and starts the application.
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

app="build/Kivu RFID Bridge.app/Contents/MacOS/Kivu RFID Bridge"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$app" "$@"
fi

exec bash scripts/headless.sh "$app" "$@"
