#!/usr/bin/env bash
# Another copy's write while this copy loads the whole table, for databases of
# generated records. Each run starts a writer (another copy of the program,
# writing one record every 50 ms and timing each write) and, after 1 s of the
# writer alone, the load: the grid query's full reload as at start-up (cold,
# fresh memory) and twice more as after a write (warm), then the bare loop
# over the same statement, all in one process. The writes are sorted by the
# phase in which they started: alone (the floor), during the cold load, the
# warm reloads and the bare loop. The loads' own times come from a run of the
# same load without the writer, right after.
#
#   scripts/write-wait-bench.sh [--build DIR] [--before BUILD] [ROUNDS] [RECORDS...]     (default: 3 1000000 10000000)
#
# --build DIR measures the build in DIR instead of build/ (configured by the
# script with assertions off when it is not there yet, as the program ships).
# --before BUILD adds the loads of another build folder (of a checkout without
# the change being measured, holding kampelo-write-wait too): each round runs
# both builds on every size, in turns, the writer always this build's.
# Prints per build and size the writes' waits (median, 99th percentile, max,
# and the writes that failed), and the loads' times with the median of each
# run's ratio to its bare loop, their memory, page faults and CPU time (and
# CPU over real time, the cores the load kept busy).
# Databases are made in build/bench-data/ on first use, as kampelo-bench does.
set -euo pipefail
cd "$(dirname "$0")/.."
before=""
now=build
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$(cd "$2" && pwd) ;;
    --build) now=$2 ;;
    *) break ;;
  esac
  shift 2
done
reps=${1:-3}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)

load_before=$(cut -d" " -f1-3 /proc/loadavg)
scripts/deps.sh
[ -d "$now" ] || cmake -S . -B "$now" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAMPELO_ASSERTIONS=OFF >/dev/null
cmake --build "$now" --target kampelo-write-wait kampelo-makedb -j "$(nproc)" >/dev/null
now=$(cd "$now" && pwd)
builds=("$now")
labels=(now)
if [ -n "$before" ]; then
  builds=("$before" "$now")
  labels=(before now)
fi

work=$(mktemp -d)
writer=""
# A writer still running when the script stops (a load failed) is stopped too.
trap '[ -z "$writer" ] || kill "$writer" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p build/bench-data
for n in "${sizes[@]}"; do
  db=build/bench-data/bench-$n.mdb
  [ -e "$db" ] || "$now/kampelo-makedb" --records "$n" "$db"
  mkdir -p "$work/$n"
  ln -s "$PWD/$db" "$work/$n/Kampelorivandra.mdb"
done

# run LABEL BUILD N: one run with the writer, which appends "LABEL N PHASE
# WAIT_US OK" per write to waits; then one without, which appends
# "LABEL N RUN line" per phase to loads.
run() {
  local label=$1 bin=$2 n=$3
  run_id=$((${run_id:-0} + 1))
  "$bin/kampelo-write-wait" load "$work/$n" 2 >"$work/load"
  awk -v l="$label" -v n="$n" -v r="$run_id" '{print l, n, r, $0}' "$work/load" >>"$work/loads"
  echo "round $round, $label, $n records, alone: $(tr '\n' ' ' <"$work/load")" >&2
  rm -f "$work/stop"
  "$now/kampelo-write-wait" writer "$work/$n" "$work/stop" >"$work/writes" 2>>"$work/errors" &
  writer=$!
  sleep 1
  "$bin/kampelo-write-wait" load "$work/$n" 2 >"$work/load"
  touch "$work/stop"
  wait "$writer"
  writer=""
  # Each write goes to the phase in which it started; before the first, alone.
  awk -v l="$label" -v n="$n" '
    NR == FNR {
      for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      phases++; name[phases] = v["phase"]; from[phases] = v["start_ns"]; to[phases] = v["end_ns"]; next
    }
    {
      for (i = 1; i <= NF; i++) { split($i, kv, "="); w[kv[1]] = kv[2] }
      phase = "gap"
      if (w["start_ns"] < from[1]) phase = "alone"
      for (p = 1; p <= phases; p++) if (w["start_ns"] >= from[p] && w["start_ns"] <= to[p]) phase = name[p]
      print l, n, phase, w["wait_us"], w["ok"]
    }' "$work/load" "$work/writes" >>"$work/waits"
  echo "round $round, $label, $n records, beside the writer: $(tr '\n' ' ' <"$work/load")" >&2
}

for ((round = 1; round <= reps; round++)); do
  for n in "${sizes[@]}"; do
    # The builds in turns: the first one of this round goes last in the next.
    if ((round % 2 == 1)); then order=("${!builds[@]}"); else order=($(printf '%s\n' "${!builds[@]}" | sort -rn)); fi
    for b in "${order[@]}"; do
      run "${labels[$b]}" "${builds[$b]}" "$n"
    done
  done
done

echo
echo "Another copy's writes (one every 50 ms), by what this copy did when each started; waits in ms:"
echo
echo "| records | build | while | writes | median | p99 | max | failed |"
echo "|---:|---|---|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  for label in "${labels[@]}"; do
    for phase in alone cold warm bare; do
      awk -v l="$label" -v n="$n" -v p="$phase" '$1 == l && $2 == n && $3 == p {print $4, $5}' "$work/waits" |
        sort -n | awk -v l="$label" -v n="$n" -v p="$phase" '
          {v[NR] = $1 / 1000; if ($2 != 1) failed++}
          END {
            if (NR == 0) exit
            p99 = int(NR * 0.99 + 0.999); if (p99 < 1) p99 = 1
            printf "| %s | %s | %s | %d | %.1f | %.1f | %.1f | %d |\n", n, l, p, NR, v[int((NR + 1) / 2)], v[p99], v[NR], failed
          }'
    done
  done
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
spread() { sort -n | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.0f–%.0f", lo, hi}'; }
# field LABEL N PHASE KEY: the values of KEY=... on the load lines of that phase
field() {
  awk -v l="$1" -v n="$2" -v p="phase=$3" -v k="$4=" '$1 == l && $2 == n && $4 == p {
    for (i = 5; i <= NF; i++) if (index($i, k) == 1) print substr($i, length(k) + 1) }' "$work/loads"
}
# ratios LABEL N PHASE: each run's load time over its bare loop's
ratios() {
  awk -v l="$1" -v n="$2" -v p="phase=$3" '$1 == l && $2 == n {
      for (i = 5; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      if ($4 == p) { sum[$3] += v["ms"]; count[$3]++ }
      if ($4 == "phase=bare") bare[$3] = v["ms"]
    }
    END { for (r in count) if (bare[r] > 0) printf "%.3f\n", sum[r] / count[r] / bare[r] }' "$work/loads"
}
echo
echo "The loads themselves, without the writer (medians; warm: the two reloads of each run; ratio: the median of each run's time over its bare loop's):"
echo
echo "| records | build | load | ms (spread) | ratio to bare | resident MiB | snapshot MiB | page faults | CPU ms | cores |"
echo "|---:|---|---|---:|---:|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  for label in "${labels[@]}"; do
    for phase in cold warm bare; do
      ms=$(field "$label" "$n" "$phase" ms | median)
      cpu=$(field "$label" "$n" "$phase" cpu_ms | median)
      ratio="1"
      [ "$phase" = bare ] || ratio=$(ratios "$label" "$n" "$phase" | median)
      snapshot="–"
      [ "$phase" = bare ] || snapshot=$(field "$label" "$n" "$phase" snapshot_kib | median | awk '{printf "%.0f", $1 / 1024}')
      printf "| %s | %s | %s | %.0f (%s) | %.2f | %.0f | %s | %.0f | %.0f | %.2f |\n" "$n" "$label" "$phase" \
        "$ms" "$(field "$label" "$n" "$phase" ms | spread)" "$ratio" \
        "$(field "$label" "$n" "$phase" rss_kib | median | awk '{print $1 / 1024}')" "$snapshot" \
        "$(field "$label" "$n" "$phase" faults | median)" "$cpu" "$(awk -v c="$cpu" -v m="$ms" 'BEGIN {print c / m}')"
    done
  done
done
echo
echo "Machine: $(nproc) cores; load average before the run: $load_before"
