#!/usr/bin/env bash
# The real program on a real X display with a window manager (run by virtual_display.sh):
# started without arguments it shows its window; Run with empty boxes shows the error box; a typed
# source and destination export; each picker opens; an export of many folders and pages tells its
# counts; the About box opens from the Help menu; a large export shows its progress dialog and is
# cancelled, and another is stopped by the main window's close box, each leaving the old document
# as it was. Screenshots are left in the artefacts folder. Started with arguments, it never shows
# a window, display or not.
#
# usage: e2e_window.sh PROGRAM ARTEFACTS_FOLDER SLOW_OPEN_LIBRARY
set -euo pipefail

program=$1
artefacts=$2
slow_open=$3
mkdir -p "$artefacts"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e_lib.sh
source "$here/e2e_lib.sh"

# Clicks the close box in the frame the window manager drew around window $1: the rightmost
# button of its title bar.
close_box() {
    local info x y width extents top right
    # xwininfo gives the client's place on the screen; xdotool's geometry adds the frame twice.
    info=$(xwininfo -id "$1")
    x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
    width=$(echo "$info" | sed -n 's/.*Width: *//p')
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p')
    right=$(echo "$extents" | cut -d, -f2 | tr -d ' ')
    top=$(echo "$extents" | cut -d, -f3 | tr -d ' ')
    [ -n "$top" ] && [ "$top" -gt 0 ] || fail "the window manager drew no title bar"
    xdotool mousemove --sync $((x + width + right - top / 2 - 1)) $((y - top / 2)) click 1
}

# The window's frame asks for no minimise and no maximise: neither function nor button in its
# Motif hints (window managers that honour them draw neither), and the manager offers no maximise.
fixed_frame() {
    local hints functions decorations
    hints=$(xprop -id "$1" _MOTIF_WM_HINTS) || return 1
    functions=$(echo "$hints" | sed -n 's/.*= *[^,]*, *\([^,]*\), *\([^,]*\),.*/\1/p')
    decorations=$(echo "$hints" | sed -n 's/.*= *[^,]*, *\([^,]*\), *\([^,]*\),.*/\2/p')
    [ -n "$functions" ] || return 1
    # MWM_FUNC_ALL 0x1, MINIMIZE 0x8, MAXIMIZE 0x10; MWM_DECOR_ALL 0x1, MINIMIZE 0x20, MAXIMIZE 0x40.
    (( (functions & 0x19) == 0 && (decorations & 0x61) == 0 )) || return 1
    ! xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE
}

# The program with every file it opens slowed down (slow_open.cpp), so that an export of a few
# thousand files lasts seconds whatever the machine. Under AddressSanitizer its runtime is then
# not the first library loaded, which it would otherwise refuse.
slowed() {
    env -u QT_QPA_PLATFORM LD_PRELOAD="$slow_open" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$program"
}

# Starts the slowed program ($pid, its window $main) on the large tree over keep.fk, answers
# the overwrite question, and waits for the progress dialog ($progress). $1 says what for.
start_long_export() {
    slowed 2>"$work/stderr.txt" &
    pid=$!
    main=$(wait_window "PIKO to Fennick") || fail "the slowed program showed no main window $1"
    wait_active "$main" || fail "the window manager never gave the slowed program's window the focus $1"
    keys "$main" Tab Tab Tab
    xdotool type --delay 20 "$work/large/keep.fk"
    keys "$main" Tab
    xdotool type --delay 20 "$work/large/PIKO"
    keys "$main" alt+e
    question=$(wait_window "上書き確認") || fail "no overwrite question $1"
    keys "$question" alt+y
    progress=$(wait_window "エクスポート") || fail "the long export showed no progress dialog $1"
}

# A new-format tree information folder with one folder of pages.
mkdir -p "$work/tree/Bookmarks"
printf 'Example\thttp://example.com/\t\t\t\t\t\t\t\t\t\tmemo\r\n' >"$work/tree/Bookmarks/Item.dat"

cd "$work"
env -u QT_QPA_PLATFORM "$program" 2>"$work/stderr.txt" &
pid=$!

main=$(wait_window "PIKO to Fennick") || fail "the main window did not appear"
wait_active "$main" || fail "the window manager never gave the main window the focus"

# Run with both boxes empty: the error box.
keys "$main" alt+e
box=$(wait_window "エラー") || fail "Run with empty boxes showed no error box"
fixed_frame "$box" || fail "the error box can be minimised or maximised"
keys "$box" Return
wait_gone "エラー" || fail "the error box did not close"

# Run pressed by its access key has the focus after its box; the tab order goes on to the
# destination box and the source box.
keys "$main" Tab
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

# The pickers in this locale (C.UTF-8): dates, sizes and folders in Japanese, no column cut off.
# The folder browser from the source Browse button's access key; the save dialog from Enter on
# the destination Browse button, the next in the tab order after the source's.
keys "$main" alt+r
picker=$(wait_window "エクスポートするフォルダを選択してください。") || fail "the folder browser did not open"
sleep 0.5
import -window "$picker" "$artefacts/folder-picker.png" || fail "no screenshot of the folder browser"
keys "$picker" Escape
wait_gone "エクスポートするフォルダを選択してください。" || fail "Escape did not close the folder browser"
keys "$main" Tab Return
picker=$(wait_other_active "$main") || fail "Enter on the destination Browse button opened nothing"
sleep 0.5
import -window "$picker" "$artefacts/save-picker.png" || fail "no screenshot of the save dialog"
keys "$picker" Escape
wait_active "$main" || fail "Escape did not close the save dialog"

# Help > About: the version box, closed with Enter.
keys "$main" alt+h a
about=$(wait_window "バージョン情報") || fail "the About box did not appear"
sleep 0.3
import -window "$about" "$artefacts/about-box.png" || fail "no screenshot of the About box"
fixed_frame "$about" || fail "the About box can be minimised or maximised"
keys "$about" Escape
sleep 0.5
xdotool search --onlyvisible --name "^バージョン情報\$" >/dev/null 2>&1 || fail "Escape closed the About box"
keys "$about" Return
wait_gone "バージョン情報" || fail "Enter did not close the About box"

# The old format chosen in the list: its caption and the list's item show whole.
keys "$main" alt+d Down
sleep 0.5
import -window "$main" "$artefacts/main-window-old-format.png" || fail "no screenshot of the old format"

keys "$main" alt+r
picker=$(wait_other_active "$main") || fail "the open dialog did not open"
sleep 0.5
import -window "$picker" "$artefacts/open-picker.png" || fail "no screenshot of the open dialog"
keys "$picker" Escape
wait_active "$main" || fail "Escape did not close the open dialog"

# An old-format tree of 20,000 folders that all read one item list of 20 pages: the completion
# box tells 400,000 pages, grouped in thousands, each sentence on one line.
mkdir -p "$work/old"
printf 'A\r\n%.0s' $(seq 20000) >"$work/old/big.pkr"
for i in $(seq 20); do printf '<NAME>ページ%s\r\n<URL>http://example.com/%s\r\n<COMMENT>メモ\r\n' "$i" "$i"; done |
    iconv -f UTF-8 -t CP932 >"$work/old/A.pli"
keys "$main" Tab Tab Tab ctrl+a
xdotool type --delay 20 "$work/many"
keys "$main" Tab
xdotool type --delay 20 "$work/old/big.pkr"
keys "$main" alt+e
done_box=$(wait_window "完了") || fail "the export of many folders showed no completion box"
sleep 0.3
import -window "$done_box" "$artefacts/completion-box-large-counts.png" || fail "no screenshot of the counts"
keys "$done_box" Return
wait_gone "完了" || fail "the completion box of many folders did not close"
[ "$(grep -c '^\[Folder\]' "$work/many.fk")" -eq 20000 ] || fail "many.fk lacks folders"
[ "$(grep -c '^\[Item\]' "$work/many.fk")" -eq 400000 ] || fail "many.fk lacks pages"

# File > Exit ends the program.
exit_by_menu "$main" ""

# A large export, slowed down at every file it opens so that it lasts whatever the machine:
# the progress dialog shows, Escape cancels it, and the document it would replace is unchanged.
mkdir -p "$work/large/PIKO"
record=$(printf 'ページ\thttp://example.com/\t\t\t\t\t\t\t\t\t\tメモ\r\n')
# The tree information folder's own page, as PIKO writes it: the window takes the folder as the
# tree without looking below it.
printf '%s' "$record" >"$work/large/PIKO/Item.dat"
for i in $(seq 2000); do
    folder="$work/large/PIKO/f$((i % 25))/g$i"
    mkdir -p "$folder"
    printf '%s%s%s%s' "$record" "$record" "$record" "$record" >"$folder/Item.dat"
done
printf 'old document\r\n' >"$work/large/keep.fk"
before=$(ls -A "$work/large")
cd "$work/large"
start_long_export "for the cancel"
sleep 0.5
import -window "$progress" "$artefacts/progress-dialog.png" || fail "no screenshot of the progress"
fixed_frame "$progress" || fail "the progress dialog can be minimised or maximised"
keys "$progress" Escape
cancelled=$(wait_window "中止") || fail "cancel showed no box"
import -window "$cancelled" "$artefacts/cancel-box.png" || true
keys "$cancelled" Return
wait_gone "中止" || fail "the cancel box did not close"
[ "$(cat "$work/large/keep.fk")" = "$(printf 'old document\r\n')" ] ||
    fail "the cancelled export changed the old document"
[ "$(ls -A "$work/large")" = "$before" ] || fail "the cancelled export left files: $(ls -A "$work/large")"
# The window is usable again, and File > Exit ends the program.
exit_by_menu "$main" "after the cancel"

# The same export again, and the main window's close box while the progress dialog shows: the
# export stops, the program ends without a box, and the old document is as it was.
start_long_export "for the close box"
sleep 0.5
close_box "$main"
if ! wait_until 60 has_ended "$pid"; then
    import -window root "$artefacts/close-box-ignored.png" 2>/dev/null || true
    fail "the close box did not end the program during the export"
fi
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the program closed during the export ended with status $status"
[ "$(cat "$work/large/keep.fk")" = "$(printf 'old document\r\n')" ] ||
    fail "the export stopped by the close box changed the old document"
[ "$(ls -A "$work/large")" = "$before" ] ||
    fail "the export stopped by the close box left files: $(ls -A "$work/large")"
cd "$work"

# With arguments and a display, the command-line mode tells its error on standard error and
# ends; no window ever appears.
status=0
timeout 60 env -u QT_QPA_PLATFORM "$program" "$work/tree" 2>"$work/cli-stderr.txt" || status=$?
[ "$status" -eq 2 ] || fail "the command-line mode ended with status $status, not 2"
grep -q "引数が足りません" "$work/cli-stderr.txt" || fail "the command-line error is not on standard error"
if xdotool search --onlyvisible --name "^エラー\$" >/dev/null 2>&1; then
    fail "the command-line mode showed a box"
fi

echo "end-to-end: window, Run, export, About box, progress and cancel, command-line mode all behaved"
