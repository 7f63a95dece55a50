#!/usr/bin/env bash
# Runs COMMAND on a virtual X display of its own (Xvfb), under a window manager (openbox), and
# ends with its status. The server picks a free display number itself (-displayfd), so that any
# number of these run side by side; only clients given its cookie may connect.
#
# usage: virtual_display.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
set -euo pipefail
# shellcheck source=wait_until.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait_until.sh"

screen=$1
shift
work=$(mktemp -d)
server=""
wm=""
cleanup() {
    local status=$?
    if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# The server reads every cookie in its file whatever display it names; clients look theirs up by
# the display, which is added once the server has said its number.
umask 077
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY=$work/Xauthority
: >"$XAUTHORITY"
xauth -q add :0 MIT-MAGIC-COOKIE-1 "$cookie"
mkfifo "$work/display"
# Without -noreset the server starts afresh whenever its last client leaves, refusing clients
# meanwhile; a client of another display that knocks on this one by mistake (its server gone and
# its number taken) would be such a last client, and the window manager's connection would fail.
Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp -auth "$XAUTHORITY" \
    3>"$work/display" >"$work/Xvfb.txt" 2>&1 &
server=$!
number=""
read -r -t 60 number <"$work/display" || true
if ! [[ $number =~ ^[0-9]+$ ]]; then
    echo "FAIL: Xvfb did not start; it said: $(tail -n 5 "$work/Xvfb.txt")" >&2
    exit 1
fi
export DISPLAY=:$number
xauth -q add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
umask 022

# The window manager, up before the command: as long as that may take on a loaded machine,
# unless it ends first.
openbox >"$work/openbox.txt" 2>&1 &
wm=$!
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wm_up_or_ended() { wm_up || ! kill -0 "$wm" 2>/dev/null; }
wait_until 60 wm_up_or_ended || true
if ! wm_up; then
    echo "FAIL: openbox did not start on $DISPLAY; it said: $(tail -n 5 "$work/openbox.txt")" >&2
    echo "Xvfb said: $(tail -n 5 "$work/Xvfb.txt")" >&2
    exit 1
fi

status=0
"$@" || status=$?
exit "$status"
