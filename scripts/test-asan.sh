#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (preset asan, folder build-asan/). Any sanitizer report fails the test it happens in; the
# private pcscd is started and stopped as for ./scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
KIVU_TEST_PRESET=asan exec bash scripts/test.sh "$@"
