#!/usr/bin/env bash
# Each manual page rendered as `man` shows it, at 80 and at 60 columns, in the locales a user's
# terminal may have: C, C.UTF-8, ja_JP.UTF-8, and none at all (no LANG, as in containers and
# some ssh sessions). groff's warnings are on: any warning (a line that cannot be broken or
# adjusted, a character the device lacks, an unknown request) fails. Where the terminal has no
# Japanese characters, the English page gives the captions' meaning instead, and the Japanese
# page a note in English that points to the English page.
#
# usage: manual_pages_test.sh ENGLISH_PAGE JAPANESE_PAGE
set -euo pipefail
english=$1
japanese=$2
command -v man >/dev/null || { echo "skipped: man is not installed (package man-db)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A machine without Japanese users may not have generated the locale; it is built here.
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >"$work/localedef.log" 2>&1 || {
    cat "$work/localedef.log"
    echo "skipped: the locale ja_JP.UTF-8 cannot be built here (package locales)"
    exit 77
}
export LOCPATH=$work/locale

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# render PAGE LOCALE WIDTH: the page as text in $work/out, groff's messages in $work/err.
render() {
    local env=(env -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LANG MANWIDTH="$3")
    [ "$2" = none ] || env+=(LANG="$2")
    "${env[@]}" man --warnings=w -l "$1" >"$work/out" 2>"$work/err"
    # The text with its line breaks and indents as single spaces, and words hyphenated at the
    # end of a line made whole again: a caption may break anywhere.
    sed -z 's/\(-\|‐\)\n *//g' "$work/out" | tr -s ' \n' '  ' >"$work/joined"
}
non_ascii() { LC_ALL=C grep -q '[^ -~]' "$1"; }
# A hyphen that breaks a line after a bracket or other mark ("([-" then "Japanese: ...]" on the
# next line): a word may be hyphenated between letters only.
broken_after_mark() { LC_ALL=C grep -n '[^A-Za-z -]-$' "$1"; }

for width in 80 60; do
    for locale in C C.UTF-8 ja_JP.UTF-8 none; do
        case $locale in *UTF-8) glyphs=1 ;; *) glyphs=0 ;; esac
        where="at $width columns, LANG=$locale"

        render "$english" "$locale" "$width" || fail "man failed on the English page $where"
        [ ! -s "$work/err" ] && echo "English page $where: $(wc -l <"$work/out") lines, no warnings" ||
            fail "the English page warned $where: $(cat "$work/err")"
        grep -q "^EXIT STATUS" "$work/out" || fail "the English page $where has no EXIT STATUS"
        ! broken_after_mark "$work/out" || fail "the English page $where breaks a line after a mark"
        if [ "$glyphs" = 1 ]; then
            grep -q "完了: エクスポートしました｡" "$work/joined" ||
                fail "the English page $where lacks the caption 完了: エクスポートしました｡"
        else
            grep -q "\[Japanese: Done: exported.\]" "$work/joined" ||
                fail "the English page $where does not give the captions' meaning"
            ! non_ascii "$work/out" || fail "the English page $where holds characters beyond ASCII"
        fi

        render "$japanese" "$locale" "$width" || fail "man failed on the Japanese page $where"
        [ ! -s "$work/err" ] && echo "Japanese page $where: $(wc -l <"$work/out") lines, no warnings" ||
            fail "the Japanese page warned $where: $(cat "$work/err")"
        if [ "$glyphs" = 1 ]; then
            ! broken_after_mark "$work/out" || fail "the Japanese page $where breaks a line after a mark"
            grep -q "^終了ステータス" "$work/out" ||
                fail "the Japanese page $where has no 終了ステータス"
        else
            grep -q "LANG=C man piko2fennick" "$work/joined" ||
                fail "the Japanese page $where does not point to the English page"
            ! non_ascii "$work/out" || fail "the Japanese page $where holds characters beyond ASCII"
        fi
    done
done
[ "$failures" -eq 0 ]
