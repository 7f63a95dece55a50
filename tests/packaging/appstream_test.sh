#!/usr/bin/env bash
# The AppStream metadata as appstreamcli judges it, pedantic hints included: any remark fails,
# down to an informational one (a deprecated tag, missing information), but the two it draws by
# design (appstream_remarks.sh): no home page, and a validator older than the <developer> element.
#
# usage: appstream_test.sh METAINFO_FILE
set -euo pipefail
metainfo=$1
command -v appstreamcli >/dev/null || { echo "skipped: appstreamcli is not installed (package appstream)"; exit 77; }
version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p')
# --strict fails on any remark but a pedantic one; the pedantic ones are read from the report.
strict=(--strict)
[ "${version%%.*}" -ge 1 ] || strict=()
# shellcheck source=appstream_remarks.sh
source "$(dirname "$0")/appstream_remarks.sh"
appstream_remarks appstreamcli validate --no-net --pedantic "${strict[@]}" "$metainfo" ||
    { echo "FAIL: appstreamcli $version has remarks on $metainfo"; exit 1; }
echo "appstreamcli $version: no remarks on $(basename "$metainfo") but those it draws by design"
