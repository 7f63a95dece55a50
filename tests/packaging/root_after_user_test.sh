#!/usr/bin/env bash
# The README's installation steps with two accounts, as on a user's machine: an ordinary user
# (here nobody) configures the program alone (BUILD_TESTING=OFF, so no benchmarks) and builds
# it in a build folder of their own; root installs that build for every user; the user then
# installs it for themselves, builds the Debian package (named as the README names it) and
# removes their installation again, and nothing that root left in the build stops them; root
# can read the package to install it.
#
# usage: root_after_user_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
[ "$(id -u)" -eq 0 ] || { echo "skipped: it takes root to play root's part and another user's"; exit 77; }
command -v setpriv >/dev/null || { echo "skipped: setpriv is missing (package util-linux)"; exit 77; }
user=nobody
getent passwd "$user" >/dev/null || { echo "skipped: there is no account $user"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The user's checkout: the sources without build folders, theirs.
mkdir "$work/home"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=./out -cf - . |
    tar -C "$work/home" -xf -
chown -R "$user:" "$work/home"
home=$work/home
as_user() { # command...: in the checkout, as the user, with a login's umask and their HOME
    (cd "$home" && umask 022 && setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
        env HOME="$home" "$@")
}
step() { # what, then the command; its output in $work/step.log
    if "${@:2}" >"$work/step.log" 2>&1; then
        echo "ok   $1"
    else
        tail -n 20 "$work/step.log"
        fail "$1"
        return 1
    fi
}

step "the user configures the program alone" \
    as_user cmake -S . -B build -DBUILD_TESTING=OFF || exit 1
[ ! -e "$home/build/bench" ] || fail "the program alone configures the benchmarks too"
grep -q '^benchmark_DIR:' "$home/build/CMakeCache.txt" && fail "the program alone looks for Google Benchmark"
step "the user builds it" as_user cmake --build build -j "$(nproc)" || exit 1

step "root installs the user's build for every user" \
    cmake --install "$home/build" --prefix "$work/system"
[ -x "$work/system/bin/piko2fennick" ] || fail "root's installation has no program"

step "the user installs it for themselves after root" \
    as_user cmake --install build --prefix "$home/.local"
[ -x "$home/.local/bin/piko2fennick" ] || fail "the user's installation has no program"
step "the user installs it again" as_user cmake --install build --prefix "$home/.local"

step "the user builds the package" as_user sh -c 'cd build && cpack -G DEB'
version=$("$home/build/ui/piko2fennick" --version | sed -n 's/.* ver //p')
deb=$home/build/piko2fennick_${version}_$(dpkg --print-architecture).deb
if [ -f "$deb" ]; then
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
        fail "the package's version $(dpkg-deb -f "$deb" Version) is not --version's $version"
    [ "$(stat -c %U "$deb")" = "$user" ] || fail "the package is not the user's"
else
    fail "no package $deb: $(ls "$home/build"/*.deb 2>/dev/null)"
fi
step "the user builds the package again" as_user sh -c 'cd build && cpack -G DEB'

step "the user removes their installation" as_user bash scripts/uninstall.sh "$home/.local" build
left=$(find "$home/.local" -mindepth 1 -not -type d
    find "$home/.local" -mindepth 2 -type d -empty -not -path "$home/.local/share/man")
[ -z "$left" ] || fail "the user's uninstallation left: $left"
owned_by_root=$(find "$home" -user root)
[ -z "$owned_by_root" ] || echo "root left in the build (none of it in the user's way): $owned_by_root"
[ "$failures" -eq 0 ]
