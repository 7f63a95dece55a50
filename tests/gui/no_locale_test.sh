#!/usr/bin/env bash
# The window started with no locale in the environment at all (no LANG, LC_ALL or LC_CTYPE, as in
# containers and some ssh sessions) says nothing about the locale: the toolkit's warning about a
# locale that is not UTF-8 is not printed. On the offscreen platform; the toolkit's messages
# about its plugins tell when it has started, and a stop signal ends the program then.
#
# usage: no_locale_test.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wait_until.sh
source "$here/wait_until.sh"
work=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -m 700 "$work/home"

env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/home" XDG_CONFIG_HOME="$work/home" \
    XDG_CACHE_HOME="$work/home" QT_QPA_PLATFORM=offscreen QT_DEBUG_PLUGINS=1 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} "$program" 2>"$work/stderr.txt" &
pid=$!
started() { grep -q "offscreen" "$work/stderr.txt" || ! kill -0 "$pid" 2>/dev/null; }
wait_until 60 started || { echo "FAIL: the window did not start within 60 s"; exit 1; }
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
pid=""
if grep -q "Detected locale" "$work/stderr.txt"; then
    echo "FAIL: the toolkit warned about the locale:"
    grep -A3 "Detected locale" "$work/stderr.txt"
    exit 1
fi
[ "$status" -eq 143 ] || { echo "FAIL: the window ended with status $status, not by SIGTERM (143):"; tail -n 5 "$work/stderr.txt"; exit 1; }
echo "no locale: the window started without a word about it, and ended by the signal"
