# Sourced by the tests that judge the AppStream metadata. appstream_remarks COMMAND...: runs an
# appstreamcli validation and prints its report; it fails when the report has any remark (error,
# warning, info or pedantic hint) but the two that this metadata draws by design, or when the
# validation failed with no remark at all.
#   - url-homepage-missing (AppStream 1.0): the project has no web site, and the metadata names
#     none rather than an address that does not exist.
#   - unknown-tag developer (before AppStream 1.0, Debian 12's 0.16): the <developer> element is
#     newer than that validator.
appstream_remarks() {
    local status=0 report remarks allowed
    report=$("$@" 2>&1) || status=$?
    echo "$report"
    # validate prints a remark at the start of its line, validate-tree indented under its file.
    remarks=$(grep -E '^ *[EWIP]: ' <<<"$report" | sed 's/^ *//' || true)
    allowed='^(W: [^ ]+ url-homepage-missing|I: [^ ]+ unknown-tag developer)$'
    if grep -qvE "$allowed" <<<"$remarks" && [ -n "$remarks" ]; then
        echo "remarks beyond those the metadata draws by design:"
        grep -vE "$allowed" <<<"$remarks"
        return 1
    fi
    [ "$status" -eq 0 ] || [ -n "$remarks" ]
}
