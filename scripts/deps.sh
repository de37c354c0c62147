#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and benchmarking need.
# Does nothing when they are all present already.
set -euo pipefail
packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev
  libsqlite3-dev sqlite3 liblz4-dev
  mdbtools-dev mdbtools
  postgresql libpq-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-inconsolata fonts-dejavu-core
  xdg-utils
  xvfb xauth
  dpkg-dev file desktop-file-utils appstream man-db
)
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
