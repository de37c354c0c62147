#!/usr/bin/env bash
# The style checks that the compiler does not make, as CI runs them after the
# tests: every C++ file as clang-format writes it (as the test style_format
# checks), then clang-tidy's checks (.clang-tidy, every finding an error) on
# every source file that the build compiles, several at a time.
#
#   scripts/check-style.sh [BUILD_DIR]
#
# BUILD_DIR (default build/) must be configured and built (./test.sh does
# both): clang-tidy reads its compile_commands.json and the files that the
# build generates.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath "${1:-build}")
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: build first (./test.sh)" >&2
  exit 1
fi
for tool in clang-format run-clang-tidy; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed; scripts/deps.sh test installs it" >&2
    exit 1
  fi
done

tests/style/check_format.sh "$root"

# The sources of this tree, not the files that the build generates in BUILD_DIR.
quoted() { sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$1"; }
sources="^(?!$(quoted "$build")/)$(quoted "$root")/"
start=$SECONDS
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -quiet -j "$(nproc)" -p "$build" "$sources" >"$log" 2>&1 || status=$?
# run-clang-tidy names every invocation and clang-tidy counts what it left out;
# what remains are the findings.
grep -v -e '^clang-tidy' -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' "$log" || true
files=$(grep -c '^clang-tidy' "$log" || true)
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found faults (above) in $files files checked" >&2
  exit 1
fi
echo "clang-tidy: $files files checked in $((SECONDS - start)) s, no findings"
