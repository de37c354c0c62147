#!/usr/bin/env bash
# Start-up benchmark, for databases of generated records: from process start to
# the first paint of the grid with rows (offscreen), and on to the moment every
# record is in and painted; the resident memory at both moments, the peak, and
# the page faults and CPU time of the process until every record is in.
# Runs every size once per round, REPETITIONS rounds (sizes interleaved), and
# prints the medians as a table, with the spread (fastest–slowest) of the times.
#
#   scripts/startup-bench.sh [REPETITIONS] [RECORDS...]     (default: 5 10000 100000 1000000 5000000 10000000)
#
# Databases are made in build/bench-data/ on first use, as kampelo-bench does.
set -euo pipefail
cd "$(dirname "$0")/.."
reps=${1:-5}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000 5000000 10000000)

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
    line=$(bash -c 'exec build/kampelo-startup "$1" --since-ns "$(date +%s%N)" --after-load' _ "$work/$n" 2>/dev/null)
    echo "round $r, $n records: $line" >&2
    echo "$n $line" >>"$work/results"
  done
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# field N KEY: the values of KEY=... on the result lines of N records
field() { awk -v n="$1" -v k="$2=" '$1 == n {for (i = 2; i <= NF; i++) if (index($i, k) == 1) print substr($i, length(k) + 1)}' "$work/results"; }
spread() { sort -n | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.0f–%.0f", lo, hi}'; }
mib() { awk '{printf "%.0f", $1 / 1024}'; }
echo
echo "| records | start → grid painted, ms (spread) | resident then, MiB | start → every record in, ms (spread) | resident then, MiB | peak, MiB | CPU until then, ms | page faults until then |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  printf "| %s | %.0f (%s) | %s | %.0f (%s) | %s | %s | %.0f | %.0f |\n" "$n" \
    "$(field "$n" startup_ms | median)" "$(field "$n" startup_ms | spread)" "$(field "$n" paint_rss_kib | median | mib)" \
    "$(field "$n" loaded_ms | median)" "$(field "$n" loaded_ms | spread)" "$(field "$n" rss_kib | median | mib)" \
    "$(field "$n" peak_rss_kib | median | mib)" "$(field "$n" cpu_ms | median)" "$(field "$n" faults | median)"
done
