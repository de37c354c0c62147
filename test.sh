#!/usr/bin/env bash
# Builds everything and runs all tests; windows are driven offscreen.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd build && ctest --output-on-failure --no-tests=error -j "$(nproc)"
