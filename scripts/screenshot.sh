#!/usr/bin/env bash
# Takes the README's screenshot: the browser window on the demo database, in a
# virtual X display. Writes docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v import >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq imagemagick >/dev/null
work=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
cp build/Kampelorivandra "$work/"
build/kampelo-makedb --demo "$work/Kampelorivandra.mdb"
Xvfb :97 -screen 0 1486x707x24 >/dev/null 2>&1 & xvfb=$!
sleep 1
DISPLAY=:97 "$work/Kampelorivandra" & app=$!
sleep 3
DISPLAY=:97 import -window root docs/screenshot.png
echo "docs/screenshot.png written"
