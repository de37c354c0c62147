#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/: the given
# targets, or everything when none is given. Assertions stay on in this build
# (the packaged build has them off) unless KAMPELO_ASSERTIONS=OFF.
#
#   scripts/build.sh [--run] [TARGET...]
#
# --run installs only the packages that building and running need (the tests
# and benchmarks are then left out when their packages are missing); without
# it, those of the tests too. KAMPELO_WARNINGS_AS_ERRORS=ON (as CI sets it)
# makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
set=test
if [ "${1:-}" = --run ]; then
  set=run
  shift
fi
scripts/deps.sh "$set"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAMPELO_ASSERTIONS="${KAMPELO_ASSERTIONS:-ON}" \
  -DKAMPELO_WARNINGS_AS_ERRORS="${KAMPELO_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
if [ $# -gt 0 ]; then
  targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build build -j "$(nproc)" "${targets[@]}"
else
  cmake --build build -j "$(nproc)"
fi
