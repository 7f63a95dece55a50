#!/usr/bin/env bash
# Shows the Windows program's window once under Wine on a virtual display, with its boxes filled
# in as a user would fill them, and takes a screenshot of it: BUILD/window-screenshot.png; and one
# of its About box: BUILD/window-about-screenshot.png.
#
#   bash scripts/windows-screenshot.sh [BUILD]     # BUILD: build-windows/ by default, built
#
# The window is drawn by Wine's X11 driver inside a Wine desktop of its own, which frames it as
# Windows does, in a Japanese locale with Debian's Noto CJK fonts. Its prefix is
# BUILD/wine-screenshot. PIKO_WINDOW_PROGRAM names another program to show than BUILD's
# piko2fennick.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shooting=
if [ "${1:-}" = --on-display ]; then
  shooting=1
  shift
fi
build=$(cd "${1:-$root/build-windows}" && pwd)
driver=$build/tests/win32/piko_win32_window_tests.exe
program=${PIKO_WINDOW_PROGRAM:-$build/ui/piko2fennick.exe}
out=$build/window-screenshot.png
about=$build/window-about-screenshot.png
state=$build/wine-screenshot
export WINEPREFIX=$state/prefix WINEARCH=win64 WINEDEBUG=-all LOCPATH=$state/locale
export LANG=ja_JP.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
unset LC_ALL LANGUAGE || true

# On the virtual display: the window (with "about", its About box), its screenshot, and the window
# closed again.
shoot() {  # output [about]
  local output=$1 folder pid left top width height
  shift
  folder=$(mktemp -d)
  # The driver keeps the window open until its standard input ends.
  mkfifo "$folder/input"
  wine "$driver" --show "$program" "$(winepath -w "$folder")" "$@" <"$folder/input" >"$folder/place" &
  pid=$!
  exec 3>"$folder/input"
  for _ in $(seq 600); do
    [ -s "$folder/place" ] && break
    sleep 0.1
  done
  read -r left top width height <"$folder/place" ||
    { echo "$0: the window did not appear" >&2; return 1; }
  sleep 1  # the window's first paint
  import -window root -crop "${width}x${height}+${left}+${top}" +repage "$output"
  exec 3>&-
  wait "$pid" || true
  rm -rf "$folder"
}
if [ -n "$shooting" ]; then
  shoot "$out"
  shoot "$about" about
  wineserver -k 2>/dev/null || true
  exit 0
fi

for built in "$driver" "$program"; do
  [ -f "$built" ] || { echo "$0: $built is not built (bash scripts/build-windows.sh)" >&2; exit 1; }
done
bash "$root/scripts/install-deps.sh" --windows --windows-screenshot

# The prefix, made without a display as the tests make theirs; then one Wine desktop for every
# program, so that windows get the frame Windows draws.
run=(sh "$root/cmake/wine-run.sh" "$state")
"${run[@]}" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
"${run[@]}" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x400 /f \
  </dev/null >/dev/null 2>&1
# Its server started without a display; the next one starts on the virtual display.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" bash "$0" --on-display "$build"
echo "$out"
echo "$about"
