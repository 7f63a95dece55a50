#!/usr/bin/env bash
# The real program on a virtual X display (run under xvfb-run) with a window manager (openbox),
# read through the accessibility bus (AT-SPI) as a screen reader reads it: every control of the
# window by its role and name, the error box, the completion box and the About box by their
# titles and texts, while the keyboard drives it.
# Skipped, with its reason, where there is no session bus, no pyatspi or no accessibility bus.
#
# usage: e2e_accessibility.sh PROGRAM
set -euo pipefail

program=$1
here=$(cd "$(dirname "$0")" && pwd)

skip() {
    echo "skipped: $*"
    exit 77
}

python=""
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c "import pyatspi" 2>/dev/null; then
        python=$candidate
        break
    fi
done
[ -n "$python" ] || skip "no Python 3 with pyatspi (Debian: python3-pyatspi)"

# A session bus of its own, which starts the accessibility bus when it is asked for.
if [ -z "${PIKO_A11Y_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing (Debian: dbus)"
    exec env PIKO_A11Y_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

# The accessibility bus, started by the session bus on this first question.
command -v dbus-send >/dev/null || skip "dbus-send is missing (Debian: dbus)"
a11y_bus=$(dbus-send --session --print-reply --reply-timeout=30000 --dest=org.a11y.Bus \
    /org/a11y/bus org.a11y.Bus.GetAddress 2>&1) ||
    skip "the accessibility bus (at-spi2-core) does not start: $(echo "$a11y_bus" | head -1)"

work=$(mktemp -d)
# The program's settings (the file dialogs' last folders), caches and runtime files stay in here.
mkdir -m 700 "$work/home"
export XDG_CONFIG_HOME=$work/home XDG_CACHE_HOME=$work/home XDG_RUNTIME_DIR=$work/home
pid=""
wm=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
    if [ -n "$wm" ] && kill -0 "$wm" 2>/dev/null; then kill "$wm" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# What assistive technology finds; a bus that cannot be reached skips the test.
atspi() {
    local status=0
    "$python" "$here/atspi_window.py" "$@" || status=$?
    [ "$status" -eq 77 ] && exit 77
    return "$status"
}

# Prints the id of the first visible window whose title is exactly $1, waiting up to 60 s.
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

keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    xdotool key --delay 50 "$@"
}

# The window manager, up before the program.
openbox >"$work/openbox.txt" 2>&1 &
wm=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not start"

mkdir -p "$work/tree/Bookmarks"
printf 'Example\thttp://example.com/\t\t\t\t\t\t\t\t\t\tmemo\r\n' >"$work/tree/Bookmarks/Item.dat"
cd "$work"
env -u QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" 2>"$work/stderr.txt" &
pid=$!
main=$(wait_window "PIKO to Fennick") || fail "the main window did not appear: $(cat "$work/stderr.txt")"

atspi window || fail "the window's controls do not speak as they should"

keys "$main" alt+e
box=$(wait_window "エラー") || fail "Run with empty boxes showed no error box"
atspi box "エラー" "ファイルまたはフォルダを指定してください。" || fail "the error box does not speak"
keys "$box" Return

# Run has the focus after its box; Tab goes on to the destination box and the source box.
keys "$main" Tab
xdotool type --delay 20 "$work/out"
keys "$main" Tab
xdotool type --delay 20 "$work/tree"
keys "$main" alt+e
box=$(wait_window "完了") || fail "the export showed no completion box"
atspi box "完了" "エクスポートしました｡" "フォルダ 1 個、ページ 1 件を書き込みました。" ||
    fail "the completion box does not speak"
keys "$box" Return

keys "$main" alt+h a
box=$(wait_window "バージョン情報") || fail "the About box did not appear"
atspi box "バージョン情報" "PIKO to Fennick ver 1.30" "© 2026 " || fail "the About box does not speak"
keys "$box" Return

# File > Exit, reached from the Help menu (Alt+F is also the destination Browse button's).
keys "$main" alt+h
sleep 0.3
xdotool key --delay 100 Left x
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "File > Exit did not end the program"; fi
wait "$pid" || fail "the window mode ended with status $?"
pid=""
echo "end-to-end accessibility: the window, the error box, the completion box and the About box speak"
