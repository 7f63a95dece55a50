#!/usr/bin/env bash
# The real program on a virtual X display with a window manager (run by virtual_display.sh),
# read through the accessibility bus (AT-SPI) as a screen reader reads it: every control of the
# window by its role and name, the error box, the completion box and the About box by their
# titles and texts, while the keyboard drives it; during a long export every control and menu is
# read as disabled, and afterwards as enabled again.
# Skipped, with its reason, where there is no session bus, no pyatspi or no accessibility bus.
#
# usage: e2e_accessibility.sh PROGRAM SLOW_OPEN_LIBRARY
set -euo pipefail

program=$1
slow_open=$2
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

# shellcheck source=e2e_lib.sh
source "$here/e2e_lib.sh"

# What assistive technology finds; a bus that cannot be reached skips the test.
atspi() {
    local status=0
    "$python" "$here/atspi_window.py" "$@" || status=$?
    [ "$status" -eq 77 ] && exit 77
    return "$status"
}

mkdir -p "$work/tree/Bookmarks"
printf 'Example\thttp://example.com/\t\t\t\t\t\t\t\t\t\tmemo\r\n' >"$work/tree/Bookmarks/Item.dat"
cd "$work"
env -u QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" 2>"$work/stderr.txt" &
pid=$!
main=$(wait_window "PIKO to Fennick") || fail "the main window did not appear"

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

exit_by_menu "$main" ""

# A long export, every file it opens slowed down (slow_open.cpp): meanwhile the window's controls
# and menus take no input, and a screen reader hears them so; cancelled, they are enabled again.
mkdir -p "$work/large/PIKO"
for i in $(seq 1500); do
    mkdir -p "$work/large/PIKO/g$i"
    printf 'x\thttp://example.com/\r\n' >"$work/large/PIKO/g$i/Item.dat"
done
env -u QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LD_PRELOAD="$slow_open" \
    PIKO_SLOW_OPEN_MICROSECONDS=5000 \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$program" \
    2>"$work/stderr.txt" &
pid=$!
main=$(wait_window "PIKO to Fennick") || fail "the slowed program showed no main window"
keys "$main" Tab Tab Tab
xdotool type --delay 20 "$work/large/out.fk"
keys "$main" Tab
xdotool type --delay 20 "$work/large/PIKO"
keys "$main" alt+e
progress=$(wait_window "エクスポート") || fail "the long export showed no progress dialog"
atspi busy || fail "during the export the window's controls are not read as disabled"
keys "$progress" Escape
cancelled=$(wait_window "中止") || fail "cancel showed no box"
keys "$cancelled" Return
wait_gone "中止" || fail "the cancel box did not close"
atspi window || fail "after the export the window's controls are not read as enabled"
exit_by_menu "$main" "after the long export"
echo "end-to-end accessibility: the window, the error box, the completion box, the About box and a long export speak"
