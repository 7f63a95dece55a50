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
# Lintian warns whenever appstreamcli's verdict on the package's metadata is not clean; where it
# holds only the remarks the metadata draws by design (no home page), that warning is let pass.
suppressed=()
if command -v appstreamcli >/dev/null; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    dpkg-deb -x "$deb" "$work/root"
    # shellcheck source=appstream_remarks.sh
    source "$(dirname "$0")/appstream_remarks.sh"
    if ! appstreamcli validate-tree --no-net "$work/root" >/dev/null 2>&1 &&
        appstream_remarks appstreamcli validate-tree --no-net "$work/root"; then
        suppressed=(--suppress-tags appstream-metadata-validation-failed)
    fi
fi
lintian "${as_root[@]}" "${suppressed[@]}" --display-info --fail-on error,warning "$deb"
echo "lintian: no errors and no warnings in $(basename "$deb")"
