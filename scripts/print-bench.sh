#!/usr/bin/env bash
# The printed list as a PDF, for databases of generated records: the time to
# read the table, to count the pages and to write them, the peak resident
# memory and the page faults while writing. One process per size, so that
# each peak is that of one list.
#
#   scripts/print-bench.sh [RECORDS...]     (default: 10000 100000)
#
# Databases are made in build/bench-data/ on first use, as kampelo-bench does.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)

scripts/deps.sh
[ -d build ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kampelo-print-bench -j "$(nproc)" >/dev/null
for n in "${sizes[@]}"; do
  build/kampelo-print-bench "$n"
done
