#!/usr/bin/env bash
# Draws the program's application icon with ImageMagick: the tool bar tiles' look (a coloured disc
# with a white sign, see make-icons.sh) in the main window's blue, as a shopping bag with a tick.
# Drawn once at 256 px and scaled down, so every size shows the same picture. The outputs are
# committed under packaging/icons; run again after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=packaging/icons
mkdir -p "$out"

master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

convert -size 256x256 xc:none \
    -fill 'rgb(73,165,236)' -stroke white -strokewidth 10 -draw "circle 128,128 128,8" \
    -fill none -stroke white -strokewidth 9 -draw "arc 98,56 158,128 180,360" \
    -stroke none -fill white -draw "polygon 74,92 182,92 196,202 60,202" \
    -fill none -stroke 'rgb(73,165,236)' -strokewidth 16 -draw "polyline 94,146 120,172 164,118" \
    "PNG32:$master"

for size in 48 128 256; do
    convert "$master" -filter Lanczos -resize "${size}x${size}" "PNG32:$out/korvel-$size.png"
done
