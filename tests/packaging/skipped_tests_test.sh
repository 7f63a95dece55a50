#!/usr/bin/env bash
# scripts/skipped-tests.sh on the JUnit files of two builds: each skipped test is named once
# under its reason, with the builds it was skipped in; a test skipped in one build only says
# which; a reason from GoogleTest's message, from a script's "skipped:" line, or its last line.
#
# usage: skipped_tests_test.sh SKIPPED_TESTS_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=junit_fixture.sh
source "$(dirname "$0")/junit_fixture.sh"

table='Cp932Table.TheTableIsComplete|notrun|[ RUN      ] Cp932Table.TheTableIsComplete\n../x.cpp:10: Skipped\nno table at ../shared/data/t.txt\n[  SKIPPED ]'
script_skip='lintian_test|notrun|checking\nskipped: lintian is not installed'
asan_only='DeepTree.OutOfDescriptors|notrun|the sanitizer runtime needs descriptors &amp; more'
passed='Engine.Works|run|[       OK ]'
junit "$work/ordinary.xml" "$table" "$script_skip" "$passed"
junit "$work/asan.xml" "$table" "$asan_only" "$passed"

bash "$script" ordinary="$work/ordinary.xml" sanitizer="$work/asan.xml" \
    missing="$work/none.xml" >"$work/out"
cat "$work/out"
expected='
3 test(s) skipped:
  no table at ../shared/data/t.txt
    Cp932Table.TheTableIsComplete (ordinary and sanitizer builds)
  lintian is not installed
    lintian_test (ordinary build)
  the sanitizer runtime needs descriptors & more
    DeepTree.OutOfDescriptors (sanitizer build)'
if [ "$(cat "$work/out")" != "$expected" ]; then
    echo "FAIL: the list is not the expected one:"
    echo "$expected"
    exit 1
fi

junit "$work/clean.xml" "$passed"
[ "$(bash "$script" ordinary="$work/clean.xml")" = $'\nNo test was skipped.' ] ||
    { echo "FAIL: a run without skips is not said to have none"; exit 1; }
echo "each skipped test named once, with its builds"
