#!/usr/bin/env bash
# Lists the tests that failed, from the JUnit files that `ctest --output-junit` wrote, each with
# what it said about its failure: a script's "FAIL: ..." lines, or else its last lines of output
# (a GoogleTest failure, a sanitizer's report, a shell's error). It runs last, so that whoever
# reads only the end of a long run still learns what failed and why.
#
# usage: failed-tests.sh BUILD=JUNIT_FILE...   e.g. ordinary=build/junit.xml
#        (files that do not exist are passed over)
set -euo pipefail

args=()
for a in "$@"; do [ -f "${a#*=}" ] && args+=("build=${a%%=*}" "${a#*=}"); done
[ ${#args[@]} -eq 0 ] && exit 0

awk -v keep=12 '
function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "'"'"'", s)
    gsub(/&amp;/, "\\&", s)
    return s
}
function shown(s) { return length(s) > 300 ? substr(s, 1, 300) "..." : s }
/<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    failed = ($0 ~ /status="fail"/); out = 0; n = 0; said = 0
}
/<system-out>/ && !out { out = 1; sub(/.*<system-out>/, "") }
out {
    text = $0
    ended = sub(/<\/system-out>.*/, "", text)
    if (text ~ /^FAIL: /) said_lines[++said] = text
    if (text != "") last[++n % keep] = text
    if (ended) out = 0
}
/<\/testcase>/ && !out && failed {
    printf "\n  %s (%s build):\n", unescape(name), build
    if (said > 0) {
        for (i = 1; i <= said; i++) printf "    %s\n", shown(unescape(said_lines[i]))
    } else if (n == 0) {
        print "    (no output: it was killed, or ran past its time)"
    } else {
        for (i = (n > keep ? n - keep + 1 : 1); i <= n; i++) printf "    %s\n", shown(unescape(last[i % keep]))
    }
    total++
    failed = 0
}
END {
    if (total > 0) printf "\n%d test(s) failed (the whole output is in each build'"'"'s Testing/Temporary/LastTest.log); above, what each said.\n", total
}
' "${args[@]}"
