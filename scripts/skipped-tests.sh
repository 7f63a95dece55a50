#!/usr/bin/env bash
# Lists the tests that ctest skipped, grouped by their reason, from the JUnit files that
# `ctest --output-junit` wrote. A reason is what the test said: GoogleTest's message after its
# "Skipped" line, a script's "skipped: ..." line, or else its last line of output.
#
# Each test is named once under its reason, with the builds it was skipped in.
#
# usage: skipped-tests.sh BUILD=JUNIT_FILE...   e.g. ordinary=build/junit.xml
#        (files that do not exist are passed over)
set -euo pipefail

args=()
for a in "$@"; do [ -f "${a#*=}" ] && args+=("build=${a%%=*}" "${a#*=}"); done
[ ${#args[@]} -eq 0 ] && exit 0

awk '
function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "'"'"'", s)
    gsub(/&amp;/, "\\&", s)
    return s
}
/<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    skipped = 0; reason = ""; last = ""; after = 0; out = 0
}
/<skipped/ && !out { skipped = 1 }
/<system-out>/ && !out { out = 1; sub(/.*<system-out>/, "") }
out {
    text = $0
    ended = sub(/<\/system-out>.*/, "", text)
    if (after && reason == "") reason = text
    after = (text ~ /: Skipped$/)
    if (text ~ /^skipped: /) reason = substr(text, 10)
    if (text != "") last = text
    if (ended) out = 0
}
/<\/testcase>/ && !out && skipped {
    why = unescape(reason != "" ? reason : last)
    if (!(why in count)) order[++reasons] = why
    key = why SUBSEP unescape(name)
    if (key in builds) builds[key] = builds[key] " and " build
    else { names[why, ++count[why]] = unescape(name); total++; builds[key] = build }
    runs[key]++
    skipped = 0
}
END {
    if (total == 0) { print "\nNo test was skipped."; exit }
    printf "\n%d test(s) skipped:\n", total
    for (i = 1; i <= reasons; i++) {
        why = order[i]
        printf "  %s\n", why
        for (j = 1; j <= count[why]; j++) {
            key = why SUBSEP names[why, j]
            printf "    %s (%s build%s)\n", names[why, j], builds[key], (runs[key] > 1 ? "s" : "")
        }
    }
}
' "${args[@]}"
