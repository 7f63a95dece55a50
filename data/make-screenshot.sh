#!/usr/bin/env bash
# Takes the screenshot for software centres, data/screenshot-main-window.png: the window with a
# new-format source and a destination filled in, on a virtual display. Run it after the window
# changes and commit the PNG; the AppStream metadata gives its size.
#
# usage: make-screenshot.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# On a virtual display of its own with the window manager the window tests use, so that the
# frame and the fonts are those of every run.
if [ -z "${PIKO_SCREENSHOT_DISPLAY:-}" ]; then
    exec env PIKO_SCREENSHOT_DISPLAY=1 bash "$here/../tests/gui/virtual_display.sh" 1024x768x24 \
        bash "$here/make-screenshot.sh" "$@"
fi
# shellcheck source=../tests/gui/wait_until.sh
source "$here/../tests/gui/wait_until.sh"
program=$(realpath "$1")
out=$here/screenshot-main-window.png

LANG=C.UTF-8 "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

main_window() { xdotool search --onlyvisible --name '^PIKO to Fennick$' 2>/dev/null | head -1 | grep .; }
window=$(wait_until 60 main_window) || { echo "the window did not appear" >&2; exit 1; }
sleep 0.5

# The focus starts on the source Browse button; the destination box is three Tabs on, the
# source box one more.
xdotool windowfocus --sync "$window"
xdotool key --delay 50 Tab Tab Tab
xdotool type --delay 10 "/home/hanako/Bookmarks.fk"
xdotool key --delay 50 Tab
xdotool type --delay 10 "/home/hanako/PIKO"
sleep 0.3
import -window "$window" "$out"
echo "$out"
