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

# Prints the id of the first visible window whose title is exactly $1, waiting up to 60 s (a
# loaded machine starts slowly).
wait_window() {
    local id
    for _ in $(seq 600); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Waits up to 60 s until no visible window has the title $1.
wait_gone() {
    for _ in $(seq 600); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# Prints the id of the active window once it is another than $1, waiting up to 60 s.
wait_other_active() {
    local id
    for _ in $(seq 600); do
        id=$(xdotool getactivewindow 2>/dev/null || true)
        if [ -n "$id" ] && [ "$id" != "$1" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Waits up to 60 s until window $1 is the active one.
wait_active() {
    for _ in $(seq 600); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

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
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then fail "File > Exit did not end the program $2"; fi
    wait "$pid" || fail "the window mode ended with status $? $2"
    pid=""
}
