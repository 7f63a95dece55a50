#!/usr/bin/env bash
# Renders the program icon's PNG sizes from its SVG into the hicolor layout beside it, as they
# are installed and built into the window. Run after changing the SVG and commit the PNGs; the
# test icon_pngs_match_the_svg fails while they are out of date.
#
# usage: make-icons.sh [OUTPUT_HICOLOR_FOLDER]   (default: data/icons/hicolor)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg=$here/icons/hicolor/scalable/apps/piko2fennick.svg
out=${1:-$here/icons/hicolor}

for size in 16 24 32 48 64 128 256; do
    mkdir -p "$out/${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$out/${size}x${size}/apps/piko2fennick.png" "$svg"
done
