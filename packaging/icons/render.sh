#!/usr/bin/env bash
# Renders the icon's PNG sizes for the hicolor theme from kampelorivandra.svg.
# Run by hand after changing the drawing (needs rsvg-convert, Debian package
# librsvg2-bin); the PNGs are kept in the repository, so a build needs no renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --output "kampelorivandra-$size.png" kampelorivandra.svg
done
