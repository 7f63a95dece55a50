#!/bin/sh
# Runs a Windows program under Wine: wine-run.sh STATE PROGRAM [ARGUMENT...]
#
# STATE is a folder of the build's own. It holds the Wine prefix, made on the first run, and a
# Japanese UTF-8 locale generated there (with it Wine's ANSI code page is 932, as on a Japanese
# Windows machine; no root is needed for either). A wineserver is kept running for the prefix, so
# that each program starts in a fraction of a second instead of starting Wine anew; runs that
# start together wait for the one that makes the prefix. `wineserver -k` with the same WINEPREFIX
# ends it.
set -eu
state=$1
shift
mkdir -p "$state"
state=$(cd "$state" && pwd)
export WINEPREFIX="$state/prefix"
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$state/locale"
export LANG=ja_JP.UTF-8
unset LC_ALL LANGUAGE || true
# No window may appear: the tests run without a display.
unset DISPLAY WAYLAND_DISPLAY || true

wine=$(command -v wine || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
if [ -z "$wine" ]; then
  echo "wine-run.sh: Wine is not installed (bash scripts/install-deps.sh --windows)" >&2
  exit 127
fi
server=$(command -v wineserver || true)
[ -n "$server" ] || server=/usr/lib/wine/wineserver64

(
  flock 9
  if [ ! -f "$LOCPATH/ja_JP.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$LOCPATH"
    # localedef warns about some of the locale's characters; the locale is made all the same.
    localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8" >/dev/null 2>&1 ||
      [ -f "$LOCPATH/ja_JP.UTF-8/LC_CTYPE" ] || {
      echo "wine-run.sh: cannot generate the ja_JP.UTF-8 locale (package locales)" >&2
      exit 1
    }
  fi
  # A server that this starts (none ran for the prefix) gets the prefix made, when there is none,
  # and its services started, all with no standard streams: services started by the program run
  # below would hold its output open, and whoever waits for the end of that output would wait for
  # ever.
  if "$server" -p </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$state/.lock"

exec "$wine" "$@"
