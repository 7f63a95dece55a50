#!/usr/bin/env bash
# Debian's checks on the package: any error or warning fails, as it would keep the package out of
# a distribution; informational tags are printed.
#
# usage: lintian_test.sh PACKAGE_FOLDER
set -euo pipefail
command -v lintian >/dev/null || { echo "skipped: lintian is not installed"; exit 77; }
deb=$(ls "$1"/piko2fennick_*.deb)

as_root=()
[ "$(id -u)" -eq 0 ] && as_root=(--allow-root)
lintian "${as_root[@]}" --display-info --fail-on error,warning "$deb"
echo "lintian: no errors and no warnings in $(basename "$deb")"
