#!/usr/bin/env bash
# Times DB Browser for SQLite (Debian package sqlitebrowser, installed here and
# only here) opening the same generated databases as scripts/startup-bench.sh,
# with -t Kampelorivandra_tab1, in a virtual X display; and, by the same method,
# the program itself started beside the same file.
#
# The method: the screen is read (xwd) over and over from just before the start;
# "shown" is the last time it changed before it stayed unchanged for 3 seconds
# (for DB Browser the rows appear with its row count, and its "Busy" label goes
# a moment later; for the program, the first rows and the scroll bar). When the
# screen and the process's resident memory have both settled (the program reads
# the rest of the rows meanwhile), the resident memory (VmRSS) and its peak
# (VmHWM) are read. Every size is run once per round, both programs one after
# the other, REPETITIONS rounds; the table gives medians, with the spread
# (lowest–highest) of the resident memory.
#
#   scripts/dbbrowser-bench.sh [REPETITIONS] [RECORDS...]   (default: 5 10000 100000 1000000 5000000 10000000)
set -euo pipefail
cd "$(dirname "$0")/.."
reps=${1:-5}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000 5000000 10000000)

scripts/deps.sh
missing=()
for p in sqlitebrowser x11-apps; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
[ -d build ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Kampelorivandra kampelo-makedb -j "$(nproc)" >/dev/null

work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p build/bench-data "$work/home"
for n in "${sizes[@]}"; do
  db=build/bench-data/bench-$n.mdb
  [ -e "$db" ] || build/kampelo-makedb --records "$n" "$db"
  mkdir -p "$work/ours-$n"
  cp build/Kampelorivandra "$work/ours-$n/"
  ln -s "$PWD/$db" "$work/ours-$n/Kampelorivandra.mdb"
done

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display XDG_RUNTIME_DIR=$work/home

# measure NAME COMMAND...: starts the command, watches the screen and the
# process's resident memory, prints "NAME ms resident-kib peak-kib". "ms" is
# the screen's last change; the memory is read once neither the screen nor the
# resident memory (to 1 MiB) has changed for 3 s, so that a program that goes
# on reading rows after the screen has settled is measured once it is done.
measure() {
  local name=$1
  shift
  local start last now hash empty previous settled=3000000000 kib lastKib=0 kibSince
  empty=$(xwd -root -silent 2>/dev/null | md5sum)
  previous=$empty
  start=$(date +%s%N)
  HOME=$work/home "$@" >/dev/null 2>&1 &
  app=$!
  last=$start
  kibSince=$start
  while :; do
    now=$(date +%s%N)
    hash=$(xwd -root -silent 2>/dev/null | md5sum)
    kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status" 2>/dev/null) || kib=0
    if [ $((kib - lastKib)) -gt 1024 ] || [ $((lastKib - kib)) -gt 1024 ]; then
      lastKib=$kib
      kibSince=$now
    fi
    if [ "$hash" != "$previous" ]; then
      previous=$hash
      last=$now
    elif [ "$hash" != "$empty" ] && [ $((now - last)) -gt $settled ] && [ $((now - kibSince)) -gt $settled ]; then
      break # something was shown, and neither it nor the memory has changed since for 3 s
    fi
    [ $((now - start)) -lt 300000000000 ] || break
  done
  local rss hwm
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status" 2>/dev/null) || rss=0
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$app/status" 2>/dev/null) || hwm=0
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
  echo "$name $(((last - start) / 1000000)) $rss $hwm"
}

# One run of each, unrecorded, so that settings and caches exist as for a user.
measure warmup sqlitebrowser -t Kampelorivandra_tab1 "build/bench-data/bench-${sizes[0]}.mdb" >/dev/null
measure warmup "$work/ours-${sizes[0]}/Kampelorivandra" >/dev/null
for ((r = 1; r <= reps; r++)); do
  for n in "${sizes[@]}"; do
    line=$(measure "dbb-$n" sqlitebrowser -t Kampelorivandra_tab1 "build/bench-data/bench-$n.mdb")
    echo "round $r: $line" >&2
    echo "$line" >>"$work/results"
    line=$(measure "ours-$n" "$work/ours-$n/Kampelorivandra")
    echo "round $r: $line" >&2
    echo "$line" >>"$work/results"
  done
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
values() { awk -v k="$1" -v c="$2" '$1 == k {print $c}' "$work/results"; }
column() { values "$1" "$2" | median; }
mib() { awk '{printf "%.0f", $1 / 1024}'; }
spread() { values "$1" "$2" | sort -n | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.0f–%.0f", lo / 1024, hi / 1024}'; }
echo
echo "| records | DB Browser: start → table shown, ms | its resident memory then, MiB (spread) | its peak, MiB | ours, same method, ms | our resident memory then, MiB (spread) | our peak, MiB | ours / its resident |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  printf "| %s | %.0f | %s (%s) | %s | %.0f | %s (%s) | %s | %.2f |\n" "$n" \
    "$(column "dbb-$n" 2)" "$(column "dbb-$n" 3 | mib)" "$(spread "dbb-$n" 3)" "$(column "dbb-$n" 4 | mib)" \
    "$(column "ours-$n" 2)" "$(column "ours-$n" 3 | mib)" "$(spread "ours-$n" 3)" "$(column "ours-$n" 4 | mib)" \
    "$(awk -v o="$(column "ours-$n" 3)" -v d="$(column "dbb-$n" 3)" 'BEGIN {print o / d}')"
done
