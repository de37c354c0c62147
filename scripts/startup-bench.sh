#!/usr/bin/env bash
# Start-up benchmark: from process start to the first paint of the grid with
# rows (offscreen), and peak resident memory, for databases of generated records.
# Runs every size once per round, REPETITIONS rounds (sizes interleaved), and
# prints the medians as a table.
#
#   scripts/startup-bench.sh [REPETITIONS] [RECORDS...]     (default: 5 10000 100000 1000000 5000000)
#
# Databases are made in build/bench-data/ on first use, as kampelo-bench does.
set -euo pipefail
cd "$(dirname "$0")/.."
reps=${1:-5}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000 5000000)

scripts/deps.sh
[ -d build ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kampelo-startup kampelo-makedb -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p build/bench-data
for n in "${sizes[@]}"; do
  db=build/bench-data/bench-$n.mdb
  [ -e "$db" ] || build/kampelo-makedb --records "$n" "$db"
  mkdir -p "$work/$n"
  ln -s "$PWD/$db" "$work/$n/Kampelorivandra.mdb"
done

export QT_QPA_PLATFORM=offscreen
for ((r = 1; r <= reps; r++)); do
  for n in "${sizes[@]}"; do
    # The start is taken just before the program is started: bash's exec of it.
    line=$(bash -c 'exec build/kampelo-startup "$1" --since-ns "$(date +%s%N)"' _ "$work/$n" 2>/dev/null)
    echo "round $r, $n records: $line" >&2
    echo "$n $line" >>"$work/results"
  done
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
echo
echo "| records | start → grid painted, median ms | spread ms (min–max) | peak RSS, median MiB |"
echo "|---|---:|---:|---:|"
for n in "${sizes[@]}"; do
  ms=$(awk -v n="$n" '$1 == n {sub("startup_ms=", "", $2); print $2}' "$work/results")
  kib=$(awk -v n="$n" '$1 == n {sub("peak_rss_kib=", "", $3); print $3}' "$work/results")
  lo=$(sort -n <<<"$ms" | head -1)
  hi=$(sort -n <<<"$ms" | tail -1)
  printf "| %s | %.0f | %.0f–%.0f | %.0f |\n" "$n" "$(median <<<"$ms")" "$lo" "$hi" \
    "$(median <<<"$kib" | awk '{print $1 / 1024}')"
done
