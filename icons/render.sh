#!/usr/bin/env bash
# Renders the application icons from icon.svg (run by hand after changing the drawing).
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert -w 32 -h 32 icon.svg -o 32x32.png
rsvg-convert -w 64 -h 64 icon.svg -o 64x64.png
rsvg-convert -w 128 -h 128 icon.svg -o 128x128.png
rsvg-convert -w 256 -h 256 icon.svg -o 128x128@2x.png
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rsvg-convert -w 16 -h 16 icon.svg -o "$tmp/16.png"
rsvg-convert -w 48 -h 48 icon.svg -o "$tmp/48.png"
png2icns icon.icns "$tmp/16.png" 32x32.png 128x128.png 128x128@2x.png >/dev/null
icotool -c -o icon.ico "$tmp/16.png" 32x32.png "$tmp/48.png" -r 128x128@2x.png
