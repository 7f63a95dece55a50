#!/usr/bin/env bash
# The package installed by dpkg into a scratch root, as `apt install ./piko2fennick_*.deb` puts
# it on a system: the program runs, the menu entry and its metadata are valid, each icon size is
# where the hicolor theme looks for it, `man piko2fennick` finds the page in English and in a
# Japanese locale; then the package is purged and nothing of it is left.
#
# usage: install_test.sh PACKAGE_FOLDER
set -euo pipefail
deb=$(ls "$1"/piko2fennick_*.deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# dpkg runs ldconfig and start-stop-daemon, which an ordinary user's PATH does not reach.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
dpkg=(dpkg)
if [ "$(id -u)" -ne 0 ]; then
    command -v fakeroot >/dev/null || { echo "skipped: not root and fakeroot is not installed"; exit 77; }
    dpkg=(fakeroot dpkg --force-not-root)
fi
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The libraries it depends on are the system's, not the scratch root's.
"${dpkg[@]}" --root="$root" --log=/dev/null --force-depends -i "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "dpkg could not install $deb"; }

usr=$root/usr
[ "$("$usr/bin/piko2fennick" --version)" = "PIKO to Fennick ver 1.30" ] ||
    fail "the installed program does not print its version"

# The menu entry, its AppStream metadata and the icon it names.
# shellcheck source=appstream_remarks.sh
source "$(dirname "$0")/appstream_remarks.sh"
appstream_remarks appstreamcli validate-tree --no-net "$root" ||
    fail "appstreamcli validate-tree found problems"
desktop=$(ls "$usr"/share/applications/*.desktop)
desktop-file-validate "$desktop" || fail "the installed desktop entry is not valid"
icon=$(sed -n 's/^Icon=//p' "$desktop")

# Each PNG in a folder of hicolor's index.theme whose Size is the PNG's, the SVG in a scalable
# folder: where icon caches and menus look for them.
index=/usr/share/icons/hicolor/index.theme
[ -f "$index" ] || { echo "skipped: hicolor-icon-theme is not installed ($index)"; exit 77; }
theme_size() { # the Size and Type of folder $1 in the theme's index
    awk -v dir="[$1]" '$0 == dir { in_dir = 1; next } /^\[/ { in_dir = 0 }
        in_dir && /^Size=/ { size = substr($0, 6) } in_dir && /^Type=/ { type = substr($0, 6) }
        END { if (size != "") print size, (type == "" ? "Threshold" : type) }' "$index"
}
sizes=0
for png in "$usr"/share/icons/hicolor/*/apps/"$icon".png; do
    dir=${png#"$usr"/share/icons/hicolor/}
    dir=${dir%/*}
    read -r expected type <<<"$(theme_size "$dir")"
    [ -n "$expected" ] || fail "$dir is not a folder of the hicolor theme"
    actual=$(file -b "$png" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')
    [ "$actual" = "${expected}x${expected}" ] || fail "$dir holds a $actual icon, the theme expects $expected"
    sizes=$((sizes + 1))
done
for size in 16 24 32 48 64 128 256; do
    [ -f "$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no ${size}x${size} icon"
done
read -r _ type <<<"$(theme_size scalable/apps)"
[ "$type" = "Scalable" ] && [ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "no scalable icon where the theme has it"

# man finds the pages through MANPATH as it finds them under /usr/share/man; the Japanese locale
# is built here, since a machine without Japanese users may not have it.
export MANPATH=$usr/share/man MANWIDTH=80 MAN_KEEP_FORMATTING=
LC_ALL=C.UTF-8 man --warnings piko2fennick >"$work/en.txt" 2>"$work/en.err" || fail "man piko2fennick failed"
[ ! -s "$work/en.err" ] || { cat "$work/en.err"; fail "man piko2fennick warned"; }
grep -q "^EXIT STATUS" "$work/en.txt" || fail "man piko2fennick did not show the English page"
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" ||
    fail "the locale ja_JP.UTF-8 could not be built (package locales)"
LOCPATH=$work/locale LANG=ja_JP.UTF-8 LC_ALL= LANGUAGE= man --warnings piko2fennick \
    >"$work/ja.txt" 2>"$work/ja.err" || fail "LANG=ja_JP.UTF-8 man piko2fennick failed"
[ ! -s "$work/ja.err" ] || { cat "$work/ja.err"; fail "LANG=ja_JP.UTF-8 man piko2fennick warned"; }
grep -q "^終了ステータス" "$work/ja.txt" || fail "LANG=ja_JP.UTF-8 man piko2fennick did not show the Japanese page"

"${dpkg[@]}" --root="$root" --log=/dev/null --purge piko2fennick >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log"; fail "dpkg could not purge the package"; }
left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/*")
[ -z "$left" ] || fail "purging left behind: $left"
echo "installed ($sizes icon sizes), ran, read its manual pages, and purged without a trace"
