#!/usr/bin/env bash
# Each manual page rendered as `man` shows it on a UTF-8 terminal, with groff's warnings on: any
# warning (a line that cannot be broken, an unknown character or request) fails.
#
# usage: manual_pages_test.sh PAGE...
set -euo pipefail
command -v man >/dev/null || { echo "skipped: man is not installed (package man-db)"; exit 77; }
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failed=0
for page in "$@"; do
    lines=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$err" | wc -l)
    if [ -s "$err" ] || [ "$lines" -lt 50 ]; then
        echo "FAIL: $page ($lines lines):"
        cat "$err"
        failed=1
    else
        echo "$page: $lines lines, no warnings"
    fi
done
exit "$failed"
