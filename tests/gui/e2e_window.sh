#!/usr/bin/env bash
# The real program on a real X display (run under xvfb-run): started without arguments it shows
# its window; Run with empty boxes shows the error box; a typed source and destination export;
# the About box opens from the Help menu. Screenshots of the window and the About box are left
# in the artefacts folder. Started with arguments from a desktop, it shows its boxes as windows.
#
# usage: e2e_window.sh PROGRAM ARTEFACTS_FOLDER
set -euo pipefail

program=$1
artefacts=$2
mkdir -p "$artefacts"
work=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    import -window root "$artefacts/failure.png" 2>/dev/null || true
    exit 1
}

# Prints the id of the first visible window whose title is exactly $1, waiting up to 60 s (a loaded machine starts slowly).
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

# Sends keys to whatever window has the focus, after giving it to window $1.
keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    sleep 0.2
    xdotool key --delay 50 "$@"
}

# A new-format tree information folder with one folder of pages.
mkdir -p "$work/tree/Bookmarks"
printf 'Example\thttp://example.com/\t\t\t\t\t\t\t\t\t\tmemo\r\n' >"$work/tree/Bookmarks/Item.dat"

cd "$work"
env -u QT_QPA_PLATFORM "$program" 2>"$work/stderr.txt" &
pid=$!

main=$(wait_window "PIKO to Fennick") || fail "the main window did not appear"
sleep 0.5

# Run with both boxes empty: the error box.
keys "$main" alt+e
box=$(wait_window "エラー") || fail "Run with empty boxes showed no error box"
keys "$box" Return
wait_gone "エラー" || fail "the error box did not close"

# An access key presses Run without taking the focus, which is back on the source Browse button;
# the tab order goes on to the destination Browse button, Run, the destination box and the
# source box.
keys "$main" Tab Tab Tab
xdotool type --delay 20 "$work/out"
keys "$main" Tab
xdotool type --delay 20 "$work/tree"
sleep 0.3
import -window "$main" "$artefacts/main-window.png" || fail "no screenshot of the main window"

keys "$main" alt+e
done_box=$(wait_window "完了") || fail "the export showed no completion box"
import -window "$done_box" "$artefacts/completion-box.png" || true
keys "$done_box" Return
wait_gone "完了" || fail "the completion box did not close"

[ -f "$work/out.fk" ] || fail "no document out.fk was written"
head -c 22 "$work/out.fk" | grep -q "# Fennick Document 1" || fail "out.fk has no header"
grep -q "Name=Bookmarks" "$work/out.fk" || fail "out.fk lacks the folder block"
grep -q "Title=Example\|Example" "$work/out.fk" || fail "out.fk lacks the page"
[ ! -e "$work/out" ] || fail "a document without the extension was written"

# Help > About: the version box, closed with Enter.
keys "$main" alt+h a
about=$(wait_window "バージョン情報") || fail "the About box did not appear"
sleep 0.3
import -window "$about" "$artefacts/about-box.png" || fail "no screenshot of the About box"
keys "$about" Escape
sleep 0.5
xdotool search --onlyvisible --name "^バージョン情報\$" >/dev/null 2>&1 || fail "Escape closed the About box"
keys "$about" Return
wait_gone "バージョン情報" || fail "Enter did not close the About box"

# File > Exit ends the program. Alt+F is shared with the destination Browse button, so the File
# menu is reached from the Help menu.
keys "$main" alt+h
sleep 0.3
xdotool key --delay 100 Left x
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "File > Exit did not end the program"; fi
wait "$pid" || fail "the window mode ended with status $?"
pid=""

# From a desktop (a display, standard error not a terminal) the command-line mode shows real
# boxes: too few arguments give the error box, and the status stays 2.
env -u QT_QPA_PLATFORM "$program" "$work/tree" 2>"$work/cli-stderr.txt" &
pid=$!
box=$(wait_window "エラー") || fail "the command-line mode showed no error box"
import -window "$box" "$artefacts/command-line-error-box.png" || true
keys "$box" Return
status=0
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || status=$?
pid=""
[ "$status" -eq 2 ] || fail "the command-line mode ended with status $status, not 2"
if grep -q "引数が足りません" "$work/cli-stderr.txt"; then
    fail "the command-line mode told its error on standard error instead of in a box"
fi

echo "end-to-end: window, Run, export, About box and desktop command-line mode all behaved"
