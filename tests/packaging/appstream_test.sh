#!/usr/bin/env bash
# The AppStream metadata as appstreamcli judges it, pedantic hints included: any remark fails,
# down to an informational one (a deprecated tag, missing information). A validator older than
# AppStream 1.0 (Debian 12's 0.16) does not know the <developer> element yet and says so; that
# one remark is shown and let pass, every other fails there too.
#
# usage: appstream_test.sh METAINFO_FILE
set -euo pipefail
metainfo=$1
command -v appstreamcli >/dev/null || { echo "skipped: appstreamcli is not installed (package appstream)"; exit 77; }
version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p')
# --strict fails on any remark but a pedantic one; the pedantic ones are read from the report.
strict=(--strict)
[ "${version%%.*}" -ge 1 ] || strict=()
status=0
report=$(appstreamcli validate --no-net --pedantic "${strict[@]}" "$metainfo" 2>&1) || status=$?
echo "$report"
remarks=$(grep -E '^[EWIP]: ' <<<"$report" || true)
if [ ${#strict[@]} -eq 0 ]; then
    remarks=$(grep -v -E '^I: [^ ]+ unknown-tag developer$' <<<"$remarks" || true)
fi
if [ "$status" -ne 0 ] || [ -n "$remarks" ]; then
    echo "FAIL: appstreamcli $version has remarks on $metainfo (status $status)"
    exit 1
fi
if [ ${#strict[@]} -eq 0 ]; then
    echo "appstreamcli $version: no remarks on $(basename "$metainfo") but the <developer> element it predates"
else
    echo "appstreamcli $version: no remarks on $(basename "$metainfo")"
fi
