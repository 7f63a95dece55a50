#!/usr/bin/env bash
# scripts/uninstall.sh after an installation of this build into a scratch prefix, as
# `cmake --install build --prefix PREFIX` makes it: every installed file goes, with the folders
# that held them once empty (but the prefix's own), and nothing else (another program's file
# beside it, a file of the user's in the project's folder, a file that dpkg says belongs to a
# package); /usr is refused; the build's install_manifest.txt is left as it was.
#
# usage: uninstall_test.sh UNINSTALL_SCRIPT BUILD_DIR
set -euo pipefail
script=$1
build=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The installation, with its manifest here rather than in the build.
install_here() {
    sed "s|\"$build/\${CMAKE_INSTALL_MANIFEST}\"|\"$work/\${CMAKE_INSTALL_MANIFEST}\"|" \
        "$build/cmake_install.cmake" >"$work/install.cmake"
    cmake -DCMAKE_INSTALL_PREFIX="$prefix" -P "$work/install.cmake" >"$work/install.log"
}
manifest_before=$(stat -c '%Y %s' "$build/install_manifest.txt" 2>/dev/null || echo none)

install_here
[ -x "$prefix/bin/piko2fennick" ] || fail "the installation has no bin/piko2fennick"
mkdir -p "$prefix/bin"
echo other >"$prefix/bin/another-program"
bash "$script" --dry-run "$prefix" "$build" >"$work/dry.txt"
[ -x "$prefix/bin/piko2fennick" ] || fail "--dry-run removed the program"
grep -qxF "$prefix/bin/piko2fennick" "$work/dry.txt" || fail "--dry-run does not list the program"
bash "$script" "$prefix" "$build" >"$work/out.txt" || fail "uninstall failed: $(cat "$work/out.txt")"
left=$(find "$prefix" -type f -not -path "$prefix/bin/another-program")
[ -z "$left" ] || fail "left behind: $left"
[ -f "$prefix/bin/another-program" ] || fail "another program's file was removed"
[ -d "$prefix/bin" ] || fail "the shared folder bin was removed"
[ -z "$(find "$prefix" -depth -name '*piko2fennick*')" ] || fail "the project's folders are left: $(find "$prefix" -name '*piko2fennick*')"
empty=$(find "$prefix" -mindepth 2 -type d -empty -not -path "$prefix/share/man")
[ -z "$empty" ] || fail "the folders the installation made are left empty: $empty"

# A shared folder that holds another program's file too keeps it, and the prefix's own folders
# (bin, share, share/man) stay even when empty.
install_here
echo other >"$prefix/share/applications/another.desktop"
rm -f "$prefix/bin/another-program"
bash "$script" "$prefix" "$build" >/dev/null
[ -f "$prefix/share/applications/another.desktop" ] || fail "another program's menu entry was removed"
for d in bin share share/man; do [ -d "$prefix/$d" ] || fail "the prefix's folder $d was removed"; done
rm -f "$prefix/share/applications/another.desktop"

# A file of the user's in the project's documentation folder keeps that folder.
install_here
doc=$(dirname "$(find "$prefix" -name copyright -path '*piko2fennick*')")
echo mine >"$doc/notes.txt"
bash "$script" "$prefix" "$build" >/dev/null
[ -f "$doc/notes.txt" ] || fail "a file the installation did not make was removed"

# A file that dpkg says is a package's stays, and is named.
install_here
mkdir -p "$work/bin"
printf '#!/bin/sh\n[ "$2" = "%s" ] && { echo "piko2fennick: $2"; exit 0; }\nexit 1\n' \
    "$prefix/bin/piko2fennick" >"$work/bin/dpkg-query"
chmod +x "$work/bin/dpkg-query"
PATH=$work/bin:$PATH bash "$script" "$prefix" "$build" >"$work/out.txt"
[ -f "$prefix/bin/piko2fennick" ] || fail "a file dpkg owns was removed"
grep -qF "$prefix/bin/piko2fennick" "$work/out.txt" || fail "the kept file is not named: $(cat "$work/out.txt")"

for forbidden in /usr /usr/ /; do
    status=0
    bash "$script" "$forbidden" "$build" >/dev/null 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] && grep -qF "apt remove piko2fennick" "$work/err" ||
        fail "$forbidden was not refused with the way to remove the package (status $status)"
done

[ "$(stat -c '%Y %s' "$build/install_manifest.txt" 2>/dev/null || echo none)" = "$manifest_before" ] ||
    fail "the build's install_manifest.txt was changed"
[ "$failures" -eq 0 ] && echo "installed, uninstalled, kept what was not its own"
