#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, and runs the whole test suite.
#
# The PC/SC and end-to-end tests need the private pcscd with its virtual reader. Unless the caller
# started it (KIVU_PCSCD_RUNNING=1, as .ci/run does), this script starts it when it can (as root,
# with no pcscd running) and stops it again by its pid, whatever the outcome. Tests that could not
# run are listed at the end, with the reason, rather than passing in silence.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci

no_pcscd_reason=
if [ "${KIVU_PCSCD_RUNNING:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    no_pcscd_reason="the private pcscd needs root, and this runs as $(id -un)"
  elif pgrep -x pcscd >/dev/null; then
    no_pcscd_reason="another pcscd is running (pid $(pgrep -x pcscd | paste -sd, -)), and there can be only one"
  elif bash scripts/pcscd.sh start; then
    trap 'bash scripts/pcscd.sh stop' EXIT
    export KIVU_PCSCD_RUNNING=1
  else
    no_pcscd_reason="the private pcscd did not start (see above)"
  fi
fi

status=0
ctest --preset ci "$@" || status=$?

# Whole tests CTest counted as skipped, and single test functions that skipped inside a test
# that passed: both are listed, in words.
log=build-ci/Testing/Temporary/LastTest.log
skipped=$(
  {
    grep -hE '^SKIP   : ' "$log" 2>/dev/null | sed -e 's/^SKIP   : /  /' -e 's/() /(): /'
    grep -hE '^SKIP: ' "$log" 2>/dev/null | sed -e 's/^SKIP: /  /'
  } | sort -u
) || true
if [ -n "$no_pcscd_reason" ] || [ -n "$skipped" ]; then
  echo
  [ -z "$no_pcscd_reason" ] || echo "No private pcscd for the PC/SC and end-to-end tests: $no_pcscd_reason."
  if [ -n "$skipped" ]; then
    echo "These tests did not run:"
    echo "$skipped"
  fi
fi
exit "$status"
