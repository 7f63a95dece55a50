#!/usr/bin/env bash
# scripts/install-deps.sh as root, as a user with sudo, as a user without sudo, and as a user
# whose sudo asks for a password with no terminal to type it in; with nothing missing; and on a
# release whose sources lack some of the packages. The system's commands are replaced by stubs
# that say which packages are installed and offered and record what would run, so nothing is
# installed.
#
# usage: install_deps_test.sh INSTALL_DEPS_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A PATH of stubs and of the few real commands the script uses. $work/missing lists the packages
# that dpkg-query reports as not installed, $work/unoffered those that apt-cache knows no source
# for; every apt-get and sudo call goes to $work/calls. The real commands are reached through
# scripts of their own: a link would let chmod change the system's command.
make_stubs() { # sudo_mode: none | ok | password
    local bin=$work/bin
    rm -rf "$bin"
    mkdir -p "$bin"
    for tool in cat grep env awk; do
        printf '#!/bin/sh\nexec %s "$@"\n' "$(command -v "$tool")" >"$bin/$tool"
    done
    printf '#!/bin/bash\n[ "$1" = -u ] && echo "$FAKE_UID"\n' >"$bin/id"
    printf '#!/bin/bash\nfor p in $(cat %s); do [ "$p" = "${!#}" ] && exit 1; done\necho -n "install ok installed"\n' \
        "$work/missing" >"$bin/dpkg-query"
    printf '#!/bin/bash\necho "apt-get $*" >>%s\n' "$work/calls" >"$bin/apt-get"
    # apt-cache policy as it prints a package: one without a candidate with "(none)", an
    # unknown one not at all.
    printf '#!/bin/bash\nshift\nfor p; do grep -qxF "$p" %s && continue\necho "$p:"
echo "  Installed: (none)"\ngrep -qxF "$p" %s && echo "  Candidate: (none)" || echo "  Candidate: 1.0-1"
done\n' "$work/unknown" "$work/no-candidate" >"$bin/apt-cache"
    case $1 in
        ok) printf '#!/bin/bash\n[ "$1" = -n ] && exit 0\necho "sudo $1" >>%s\nexec "$@"\n' "$work/calls" >"$bin/sudo" ;;
        password) printf '#!/bin/bash\necho "sudo: a password is required" >&2\nexit 1\n' >"$bin/sudo" ;;
    esac
    chmod +x "$bin"/*
}

# case: name, uid, sudo mode, missing packages, expected status, expected in the calls (or
# "none", or "!CALL" for a call that must not be made), expected in standard error (or "none"),
# options to the script. NO_CANDIDATE and UNKNOWN name packages that no source offers.
check() {
    local name=$1 uid=$2 sudo_mode=$3 missing=$4 want_status=$5 want_calls=$6 want_err=$7
    echo "$missing" >"$work/missing"
    printf '%s\n' ${NO_CANDIDATE:-} >"$work/no-candidate"
    printf '%s\n' ${UNKNOWN:-} >"$work/unknown"
    rm -f "$work/calls"
    touch "$work/calls"
    make_stubs "$sudo_mode"
    local status=0
    FAKE_UID=$uid PATH=$work/bin /bin/bash "$script" "${@:8}" </dev/null >"$work/out" 2>"$work/err" || status=$?
    local problem=""
    [ "$status" -eq "$want_status" ] || problem="status $status, not $want_status"
    if [ "$want_calls" = none ]; then
        [ ! -s "$work/calls" ] || problem="$problem; it ran: $(cat "$work/calls")"
    elif [ "${want_calls#!}" != "$want_calls" ]; then
        ! grep -qF -- "${want_calls#!}" "$work/calls" || problem="$problem; it ran: $(cat "$work/calls")"
    else
        grep -qF -- "$want_calls" "$work/calls" || problem="$problem; no call '$want_calls' in: $(cat "$work/calls")"
    fi
    if [ "$want_err" = none ]; then
        [ ! -s "$work/err" ] || problem="$problem; it said: $(cat "$work/err")"
    else
        grep -qF -- "$want_err" "$work/err" || problem="$problem; '$want_err' not in: $(cat "$work/err")"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL $name: $problem"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

install_line="apt-get install -y --no-install-recommends lintian appstream"
check "root installs what is missing" 0 none "lintian appstream" 0 "$install_line" none
check "a user with sudo installs through it" 1000 ok "lintian appstream" 0 "sudo env" none
check "without sudo: names the packages" 1000 none "lintian appstream" 1 none \
    "these Debian packages are missing: lintian appstream"
check "without sudo: says why root is out of reach" 1000 none "lintian" 1 none \
    "sudo is not installed"
check "without sudo: gives the command" 1000 none "lintian appstream" 1 none "$install_line"
check "sudo wanting a password without a terminal" 1000 password "lintian appstream" 1 none \
    "sudo asks for a password with no terminal to type it in"
check "sudo wanting a password: gives the command" 1000 password "lintian appstream" 1 none \
    "$install_line"
check "nothing missing: nothing runs" 1000 none "" 0 none none
NO_CANDIDATE=lintian UNKNOWN=libclang-rt-dev check "a release lacking packages: names them" 0 none \
    "lintian appstream libclang-rt-dev" 1 "apt-get update" "do not offer: lintian libclang-rt-dev"
NO_CANDIDATE=lintian check "a release lacking packages: installs nothing" 0 none \
    "lintian appstream" 1 "!apt-get install" "piko2fennick needs these Debian packages:"
UNKNOWN=appstream check "a release lacking packages, through sudo" 1000 ok "lintian appstream" 1 \
    "!apt-get install" "do not offer: appstream"
check "an unknown option" 0 none "lintian" 2 none "usage:" --bogus
check "an unknown use" 0 none "lintian" 2 none "[--build]" --bogus-tests

# Each use asks for its own packages only; options combine.
only="apt-get install -y --no-install-recommends"
check "--build: the build's packages" 0 none "lintian cmake qt6-base-dev" 0 "$only cmake qt6-base-dev" none --build
check "--build: no test's package" 0 none "lintian cmake" 0 "!lintian" none --build
check "--build: nothing of its own missing" 0 none "lintian xvfb clang" 0 none none --build
check "--test-suite: the build's and the tests' packages" 0 none "clang cmake xvfb lintian" 0 \
    "$only cmake xvfb lintian" none --test-suite
check "--test-suite: no sanitizers" 0 none "clang cmake" 0 "!clang" none --test-suite
check "options combine" 0 none "cmake clang time lintian" 0 "$only clang time" none \
    --sanitizers --bench
check "no option: every use" 0 none "cmake clang time lintian" 0 "$only cmake lintian clang time" none
check "no option: not the release check" 0 none "cmake debootstrap" 0 "!debootstrap" none
check "a package of two uses asked for once" 0 none "libbenchmark-dev" 0 \
    "!libbenchmark-dev libbenchmark-dev" none --tests --bench
check "--release-check: only its own" 0 none "git cmake" 0 "$only git" none --release-check
[ "$failures" -eq 0 ]
