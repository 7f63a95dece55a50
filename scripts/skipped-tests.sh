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
# Nothing to read, nothing said (and no Python needed: a run may stop before it is installed).
for a; do [ -f "${a#*=}" ] && exec python3 "$(dirname "$0")/junit-lists.py" skipped "$@"; done
exit 0
