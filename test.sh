#!/usr/bin/env bash
# Builds what the tests run (the benchmarks not) and runs all tests; windows
# are driven offscreen.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh kampelo-tests
export QT_QPA_PLATFORM=offscreen
cd build && ctest --output-on-failure --no-tests=error -j "$(nproc)"
