#!/usr/bin/env bash
# Builds and runs tests under the compiler's sanitizers, each build in a
# folder of its own (the presets of CMakePresets.json):
#
#   scripts/sanitize.sh asan   AddressSanitizer and UndefinedBehaviorSanitizer
#                              over the whole suite, in build-asan/
#   scripts/sanitize.sh tsan   ThreadSanitizer over the store's and engines'
#                              tests (label store), in build-tsan/
#
# A finding stops the test that ran into it, and the test fails with the
# sanitizer's report in its output. KAMPELO_WARNINGS_AS_ERRORS=ON (as CI sets
# it) makes every compiler warning an error. Extra arguments go to ctest, for
# example -R PATTERN to run some tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  asan | tsan) preset=dev-$1 ;;
  *)
    echo "usage: scripts/sanitize.sh asan | tsan [CTEST_ARGUMENTS...]" >&2
    exit 2
    ;;
esac
shift
scripts/deps.sh test
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)" "$@"
