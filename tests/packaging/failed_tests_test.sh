#!/usr/bin/env bash
# scripts/failed-tests.sh on the JUnit files of two builds: each failed test is named with its
# build and what it said: a script's "FAIL:" lines alone, else its last twelve lines (a
# GoogleTest failure), else a word that it said nothing; passed and skipped tests are not named.
#
# usage: failed_tests_test.sh FAILED_TESTS_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=junit_fixture.sh
source "$(dirname "$0")/junit_fixture.sh"

script_fail='window_end_to_end|fail|openbox started\nFAIL: the &lt;エラー&gt; box did not close\nmore'
long=$(for i in $(seq 20); do printf 'line %s\\n' "$i"; done)
gtest_fail="Engine.Works|fail|$long"
silent='Deep.Tree|fail|'
passed='Engine.Other|run|[       OK ]'
skipped='Cp932Table.Complete|notrun|skipped: no table'
junit "$work/ordinary.xml" "$script_fail" "$passed" "$skipped"
junit "$work/asan.xml" "$gtest_fail" "$silent" "$passed"

bash "$script" ordinary="$work/ordinary.xml" sanitizer="$work/asan.xml" \
    missing="$work/none.xml" >"$work/out"
cat "$work/out"
expected="
  window_end_to_end (ordinary build):
    FAIL: the <エラー> box did not close

  Engine.Works (sanitizer build):
$(for i in $(seq 9 20); do echo "    line $i"; done)

  Deep.Tree (sanitizer build):
    (no output: it was killed, or ran past its time)

3 test(s) failed (the whole output is in each build's Testing/Temporary/LastTest.log); above, what each said."
if [ "$(cat "$work/out")" != "$expected" ]; then
    echo "FAIL: the list is not the expected one:"
    echo "$expected"
    exit 1
fi

junit "$work/clean.xml" "$passed" "$skipped"
[ -z "$(bash "$script" ordinary="$work/clean.xml")" ] ||
    { echo "FAIL: a run without failures printed something"; exit 1; }
echo "each failed test named with its build and what it said"
