#!/usr/bin/env bash
# Draws the program icon, piko2fennick.png: 32 x 32 pixels, 8-bit palette (256 colours).
# A folder of bookmarks on the left, an arrow, and the tree document it becomes on the right.
# Needs ImageMagick; the PNG is committed, so building does not.
set -euo pipefail
cd "$(dirname "$0")"

convert -size 128x128 xc:none \
  -stroke '#8a5a00' -strokewidth 4 -fill '#f5c542' \
  -draw 'roundrectangle 6,30 70,96 6,6' \
  -draw 'roundrectangle 6,22 34,38 5,5' \
  -stroke none -fill '#ffe08a' -draw 'rectangle 10,44 66,50' \
  -stroke '#1d4f91' -strokewidth 4 -fill '#ffffff' \
  -draw 'polygon 58,20 104,20 122,38 122,122 58,122' \
  -fill '#cfe0f7' -draw 'polygon 104,20 104,38 122,38' \
  -stroke '#1d4f91' -strokewidth 6 \
  -draw 'line 70,58 110,58' -draw 'line 80,76 110,76' -draw 'line 80,94 110,94' \
  -draw 'line 70,58 70,112' -draw 'line 70,76 80,76' -draw 'line 70,94 80,94' \
  -stroke '#b3261e' -strokewidth 3 -fill '#e8453c' \
  -draw 'polygon 14,64 40,64 40,54 60,74 40,94 40,84 14,84' \
  -filter Lanczos -resize 32x32 \
  -channel A -threshold 40% +channel \
  -colors 255 PNG8:piko2fennick.png
