#!/usr/bin/env bash
# Installs what is needed, builds the application bundle with its stand-ins, starts a private
# pcscd with a virtual reader (as root, when none runs yet), seeds the simulated service, and
# starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/pcscd.sh start || echo "note: no private pcscd started; a reader already served by pcscd still works" >&2
fi
bash scripts/demo-service.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=vnc:size=1280x900
  echo "No display here: the window is served over VNC on port 5900 (connect a VNC viewer to this machine)." >&2
fi
exec "build/Kivu RFID Bridge.app/Contents/MacOS/Kivu RFID Bridge" "$@"
