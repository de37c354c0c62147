#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/: the given
# targets, or everything when none is given. KAMPELO_WARNINGS_AS_ERRORS=ON
# (as CI sets it) makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAMPELO_WARNINGS_AS_ERRORS="${KAMPELO_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
if [ $# -gt 0 ]; then
  targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build build -j "$(nproc)" "${targets[@]}"
else
  cmake --build build -j "$(nproc)"
fi
