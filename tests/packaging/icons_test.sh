#!/usr/bin/env bash
# The committed PNGs of the icon are the SVG as data/make-icons.sh renders it now: a changed SVG
# whose PNGs were not made again fails.
#
# usage: icons_test.sh DATA_FOLDER
set -euo pipefail
data=$1
for tool in rsvg-convert compare; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (librsvg2-bin, imagemagick)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$data/make-icons.sh" "$work"

failed=0
for fresh in "$work"/*/apps/piko2fennick.png; do
    size=${fresh#"$work"/}
    committed=$data/icons/hicolor/$size
    # Renderer versions differ in the last bit of anti-aliasing; a changed drawing differs in
    # whole shapes.
    if [ ! -f "$committed" ]; then
        echo "FAIL: $committed is missing"
        failed=1
    elif ! differ=$(compare -metric AE -fuzz 3% "$committed" "$fresh" null: 2>&1) || [ "$differ" != 0 ]; then
        echo "FAIL: $committed differs from the SVG in $differ pixels; run data/make-icons.sh"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "every PNG of the icon matches its SVG"
exit "$failed"
