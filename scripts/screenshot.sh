#!/usr/bin/env bash
# Takes the screenshots in docs/: each window on the demo database at scale 1
# on a light desktop, and at scale 2 on a dark desktop (GTK's dark Adwaita
# theme, as Qt's GTK platform theme reads it), in a virtual X display. The
# editor and the filter window are opened as a user opens them, with a click
# on Mutate and on Filter. docs/screenshot.png is the README's picture.
#
#   scripts/screenshot.sh          (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
command -v import >/dev/null || need+=(imagemagick)
command -v xdotool >/dev/null || need+=(xdotool)
dpkg-query -W -f='${Status}' qt6-gtk-platformtheme 2>/dev/null | grep -q 'install ok installed' || need+=(qt6-gtk-platformtheme)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
xvfb=""
app=""
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cp build/Kampelorivandra "$work/"
build/kampelo-makedb --demo "$work/Kampelorivandra.mdb"

# shoot SCALE THEME PREFIX: one picture of each window.
shoot() {
  local scale=$1 theme=$2 prefix=$3
  local width=$((1486 * ${scale%.*})) height=$((707 * ${scale%.*}))
  Xvfb :97 -screen 0 "${width}x${height}x24" >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  local env=(DISPLAY=:97 QT_SCALE_FACTOR="$scale")
  [ "$theme" = dark ] && env+=(QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark)
  env "${env[@]}" "$work/Kampelorivandra" &
  app=$!
  sleep 3
  local browser
  browser=$(DISPLAY=:97 xdotool search --sync --name '^Kampelorivandra_tab1TableF1$' | head -1)
  DISPLAY=:97 import -window root "docs/${prefix}browser.png"
  # Mutate on the third record (the one with a link and a quoted document).
  DISPLAY=:97 xdotool mousemove --window "$browser" $((40 * ${scale%.*})) $((104 * ${scale%.*})) click 1
  DISPLAY=:97 xdotool mousemove --window "$browser" $((279 * ${scale%.*})) $((25 * ${scale%.*})) click 1
  sleep 2
  DISPLAY=:97 import -window root "docs/${prefix}editor.png"
  DISPLAY=:97 xdotool key Escape
  sleep 1
  DISPLAY=:97 xdotool mousemove --window "$browser" $((729 * ${scale%.*})) $((25 * ${scale%.*})) click 1
  sleep 2
  DISPLAY=:97 import -window root "docs/${prefix}filter.png"
  kill $app $xvfb 2>/dev/null || true
  wait $app $xvfb 2>/dev/null || true
  app=""
  xvfb=""
}

shoot 1 light ""
shoot 2 dark "dark-2x-"
cp docs/browser.png docs/screenshot.png
echo "docs/*.png written"
