#!/usr/bin/env bash
# Installs the Debian packages of a set when any is missing:
#
#   scripts/deps.sh run    what building and running the program and its tool need
#   scripts/deps.sh test   the run set, and what the tests, the benchmarks and the
#                          style checks need (the default)
#
# Does nothing when they are all present already.
set -euo pipefail

run_packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev
  libsqlite3-dev liblz4-dev libicu-dev
  libxlsxwriter-dev libzip-dev
  mdbtools-dev
  libpq-dev
  fonts-liberation fonts-inconsolata fonts-dejavu-core
  xdg-utils shared-mime-info
)
test_packages=(
  sqlite3 mdbtools
  poppler-utils python3-openpyxl
  postgresql
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  openssl libssl-dev
  dpkg-dev file desktop-file-utils appstream man-db
  clang-format clang-tidy
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: scripts/deps.sh [run | test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
