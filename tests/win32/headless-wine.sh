#!/bin/sh
# Runs a Windows program that opens windows under Wine without a display:
#   headless-wine.sh STATE WARM_UP PROGRAM [ARGUMENT...]
# as cmake/wine-run.sh does, in a prefix of its own (STATE) whose display driver is Wine's null
# driver: windows are made, drawn and driven as on a desktop, and none is shown anywhere.
set -eu
state=$1
warm_up=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../cmake/wine-run.sh"
mkdir -p "$state"
(
  flock 8
  if [ ! -f "$state/null-display-2" ]; then
    sh "$run" "$state" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f \
      </dev/null >/dev/null 2>&1 8>&-
    # A program that crashes gets its backtrace written out, and no dialog that nobody closes.
    sh "$run" "$state" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD \
      /d 0 /f </dev/null >/dev/null 2>&1 8>&-
    # The desktop takes its driver when it starts: the prefix's server starts again with it.
    WINEPREFIX="$state/prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$state/prefix" wineserver -w 2>/dev/null || true
    touch "$state/null-display-2"
  fi
  # What the program would start of Wine's services is started first, with no standard streams
  # (wine_warm_up.cpp); where they run already, this takes a moment.
  sh "$run" "$state" "$warm_up" </dev/null >/dev/null 2>&1 8>&- || true
) 8>"$state/.display-lock"
exec sh "$run" "$state" "$@"
