#!/usr/bin/env bash
# Lists the tests that failed, from the JUnit files that `ctest --output-junit` wrote, each with
# what it said about its failure: a script's "FAIL: ..." lines, or else its last lines of output
# (a GoogleTest failure, a sanitizer's report, a shell's error). It runs last, so that whoever
# reads only the end of a long run still learns what failed and why.
#
# usage: failed-tests.sh BUILD=JUNIT_FILE...   e.g. ordinary=build/junit.xml
#        (files that do not exist are passed over)
set -euo pipefail
# Nothing to read, nothing said (and no Python needed: a run may stop before it is installed).
for a; do [ -f "${a#*=}" ] && exec python3 "$(dirname "$0")/junit-lists.py" failed "$@"; done
exit 0
