#!/usr/bin/env bash
# Fails when a C++ file of the source tree (*.cpp, *.h; build folders left out:
# those named build* and any holding a CMakeCache.txt) differs from what
# clang-format writes with the root .clang-format. Lists those files and the
# command that formats them.
#
#   check_format.sh SOURCE_DIR
set -euo pipefail

root=$1
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed; scripts/deps.sh test installs it" >&2
  exit 1
fi
cd "$root"

mapfile -d '' files < <(
  find . -type d \( -name .git -o -path './build*' -o -exec test -e '{}/CMakeCache.txt' \; \) -prune \
    -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z
)
if [ ${#files[@]} -eq 0 ]; then
  echo "no C++ files found under $root" >&2
  exit 1
fi

# One clang-format for all files; it names each place that it would change.
report=$(clang-format --style=file --dry-run "${files[@]}" 2>&1) || {
  echo "$report" >&2
  echo "clang-format could not read the files" >&2
  exit 1
}
mapfile -t differing < <(sed -n 's|^\(\./[^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*|\1|p' <<<"$report" | sort -u)
if [ ${#differing[@]} -gt 0 ]; then
  echo "${#differing[@]} file(s) differ from what clang-format writes:" >&2
  printf '  %s\n' "${differing[@]#./}" >&2
  echo "Format them with: clang-format -i ${differing[*]#./}" >&2
  exit 1
fi
echo "${#files[@]} C++ files as clang-format writes them"
