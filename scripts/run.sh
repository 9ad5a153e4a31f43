#!/usr/bin/env bash
# Installs what is needed, builds the application bundle, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
exec "build/Kivu RFID Bridge.app/Contents/MacOS/Kivu RFID Bridge" "$@"
