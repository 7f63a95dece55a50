# Shared by the end-to-end window tests, which run on a display of their own with a window
# manager (virtual_display.sh). Sourcing it makes the test's folder $work, with the program's
# settings, caches and runtime files inside it, and removes it, and the program if it still
# runs ($pid), when the test ends. $artefacts, where set, receives a screenshot of a failure.

work=$(mktemp -d)
mkdir -m 700 "$work/home"
export XDG_CONFIG_HOME=$work/home XDG_CACHE_HOME=$work/home XDG_RUNTIME_DIR=$work/home
pid=""
artefacts=${artefacts:-}
e2e_cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -n "$artefacts" ]; then import -window root "$artefacts/failure.png" 2>/dev/null || true; fi
    if [ -s "$work/stderr.txt" ]; then
        echo "the program said: $(tail -n 5 "$work/stderr.txt")" >&2
    fi
    exit 1
}

# shellcheck source=wait_until.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait_until.sh"

# The id of the first visible window whose title is exactly $1, if there is one.
visible_window() {
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && echo "$id"
}
no_visible_window() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# The id of the active window, if it is another than $1.
other_active_window() {
    local id
    id=$(xdotool getactivewindow 2>/dev/null || true)
    [ -n "$id" ] && [ "$id" != "$1" ] && echo "$id"
}
is_active_window() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
has_ended() { ! kill -0 "$1" 2>/dev/null; }

# Each waits up to 60 s: for a visible window titled $1 (its id printed), for none to be left,
# for another window than $1 to be active (its id printed), for window $1 to be active.
wait_window() { wait_until 60 visible_window "$1"; }
wait_gone() { wait_until 60 no_visible_window "$1"; }
wait_other_active() { wait_until 60 other_active_window "$1"; }
wait_active() { wait_until 60 is_active_window "$1"; }

# Sends keys to whatever window has the focus, after giving it to window $1.
keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    sleep 0.2
    xdotool key --delay 50 "$@"
}

# File > Exit in window $1, and the program ($pid) ends with status 0 within 30 s. Alt+F is
# shared with the destination Browse button, so the File menu is reached from the Help menu.
exit_by_menu() {
    keys "$1" alt+h
    sleep 0.3
    xdotool key --delay 100 Left x
    wait_until 30 has_ended "$pid" || fail "File > Exit did not end the program $2"
    wait "$pid" || fail "the window mode ended with status $? $2"
    pid=""
}
