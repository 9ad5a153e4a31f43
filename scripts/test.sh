#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, and runs the whole test suite.
#
# The PC/SC and end-to-end tests need the private pcscd with its virtual reader. Unless the caller
# started it (KIVU_PCSCD_RUNNING=1), this script starts it when it can (as root, with no pcscd
# running) and stops it again by its pid, whatever the outcome. The tests that start a pcscd of
# their own (label own_pcscd) run first, while none runs. With KIVU_REQUIRE_PCSCD=1 (as CI sets it)
# a pcscd that cannot be started is an error. Tests that did not run are listed at the end, with
# the reason, rather than passing in silence.
#
# The systemd tests need a user manager with its own session bus. This script starts a private one
# (scripts/user-manager.sh; as root, with a writable cgroup2 hierarchy) whose home is a scratch
# folder, passes it to the tests (KIVU_TEST_USER_MANAGER, KIVU_TEST_USER_MANAGER_HOME), and stops
# it by its pid whatever the outcome, leaving no process and no cgroup. With
# KIVU_REQUIRE_USER_MANAGER=1 (as CI sets it) a manager that cannot be started is an error.
#
# KIVU_TEST_PRESET picks the CMake preset (default ci); scripts/test-asan.sh runs it with asan.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${KIVU_TEST_PRESET:-ci}
build_dir=build-$preset
bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"

status=0
skipped=
cleanups=()
cleanup() {
  local step
  for step in "${cleanups[@]}"; do eval "$step" || true; done
}
trap cleanup EXIT

no_manager_reason=
manager_dir=${KIVU_TEST_USER_MANAGER_DIR:-/tmp/kivu-test-user-manager}
if [ "$(id -u)" -ne 0 ]; then
  no_manager_reason="a private systemd user manager needs root, and this runs as $(id -un)"
else
  mkdir -p -m 0700 "$manager_dir"
  manager_home=$(mktemp -d "$manager_dir/home.XXXXXX")
  if KIVU_USER_MANAGER_HOME=$manager_home bash scripts/user-manager.sh start "$manager_dir"; then
    cleanups+=("bash scripts/user-manager.sh stop '$manager_dir'; rm -rf '$manager_home'")
    export KIVU_TEST_USER_MANAGER=$manager_dir KIVU_TEST_USER_MANAGER_HOME=$manager_home
  else
    no_manager_reason="the private systemd user manager did not start (see above)"
    rm -rf "$manager_home"
  fi
fi
# Runs CTest and notes every test, or test function, that skipped, in words.
run_tests() {
  ctest --preset "$preset" "$@" || status=$?
  skipped+=$(
    grep -hE '^SKIP(   :|:) ' "$build_dir"/Testing/Temporary/LastTest.log 2>/dev/null |
      sed -e 's/^SKIP   : /  /' -e 's/^SKIP: /  /' -e 's/() /(): /'
  )$'\n' || true
}

no_pcscd_reason=
if [ "${KIVU_PCSCD_RUNNING:-}" = 1 ]; then
  run_tests "$@"
else
  if [ "$(id -u)" -ne 0 ]; then
    no_pcscd_reason="the private pcscd needs root, and this runs as $(id -un)"
  elif pgrep -x pcscd >/dev/null; then
    no_pcscd_reason="another pcscd is running (pid $(pgrep -x pcscd | paste -sd, -)), and there can be only one"
  fi
  if [ -z "$no_pcscd_reason" ]; then
    run_tests -L own_pcscd "$@"
    if bash scripts/pcscd.sh start; then
      cleanups=("bash scripts/pcscd.sh stop" "${cleanups[@]}")
      KIVU_PCSCD_RUNNING=1 run_tests -LE own_pcscd "$@"
    else
      no_pcscd_reason="the private pcscd did not start (see above)"
      run_tests -LE own_pcscd "$@"
    fi
  else
    run_tests "$@"
  fi
fi

skipped=$(sed '/^$/d' <<<"$skipped" | sort -u)
if [ -n "$no_pcscd_reason" ] || [ -n "$no_manager_reason" ] || [ -n "$skipped" ]; then
  echo
  [ -z "$no_pcscd_reason" ] || echo "No private pcscd for the PC/SC and end-to-end tests: $no_pcscd_reason."
  [ -z "$no_manager_reason" ] || echo "No systemd user manager for the systemd tests: $no_manager_reason."
  if [ -n "$skipped" ]; then
    echo "These tests did not run:"
    echo "$skipped"
  fi
fi
if [ -n "$no_pcscd_reason" ] && [ "${KIVU_REQUIRE_PCSCD:-}" = 1 ]; then
  echo "KIVU_REQUIRE_PCSCD=1: the PC/SC and end-to-end tests must run." >&2
  exit 1
fi
if [ -n "$no_manager_reason" ] && [ "${KIVU_REQUIRE_USER_MANAGER:-}" = 1 ]; then
  echo "KIVU_REQUIRE_USER_MANAGER=1: the systemd tests must run." >&2
  exit 1
fi
exit "$status"
