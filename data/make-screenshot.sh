#!/usr/bin/env bash
# Takes the screenshot for software centres, data/screenshot-main-window.png: the window with a
# new-format source and a destination filled in, on a virtual display. Run it after the window
# changes and commit the PNG; the AppStream metadata gives its size.
#
# usage: make-screenshot.sh PROGRAM
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
program=$(realpath "$1")
out=$(cd "$(dirname "$0")" && pwd)/screenshot-main-window.png

LANG=C.UTF-8 "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=""
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^PIKO to Fennick$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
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
