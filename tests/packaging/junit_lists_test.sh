#!/usr/bin/env bash
# scripts/skipped-tests.sh and scripts/failed-tests.sh on the JUnit files of real ctest runs: a
# tiny CMake project (no compiler) whose tests pass, fail with a "FAIL:" line holding the
# characters XML escapes, fail with only other output, run past their time, skip as a script
# skips and as GoogleTest skips, is run twice as two builds, with one test that skips in the
# second build only; the lists come out as a reader of the end of a run needs them.
#
# usage: junit_lists_test.sh SKIPPED_TESTS_SCRIPT FAILED_TESTS_SCRIPT
set -euo pipefail
skipped_script=$1
failed_script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(tiny NONE)
enable_testing()
function(script_test name script)
  add_test(NAME ${name} COMMAND sh -c "${script}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
script_test(passes "echo fine")
script_test(box_closes "echo 'openbox started'; echo 'FAIL: the <エラー> box & its \"text\" did not close'; echo more; exit 1")
script_test(Engine.Works "for i in $(seq 20); do echo line $i; done; exit 1")
script_test(lintian_check "echo checking; echo 'skipped: lintian & co are not installed'; exit 77")
script_test(Cp932Table.Complete "echo '[ RUN      ] Cp932Table.Complete'; echo '../x.cpp:10: Skipped'; echo 'no table at <t.txt>'; echo '[  SKIPPED ]'; exit 77")
script_test(Deep.Tree "if [ -n \"$ENV{SECOND}\" ]; then echo 'skipped: descriptors'; exit 77; fi; echo ok")
add_test(NAME slow COMMAND sleep 30)
set_tests_properties(slow PROPERTIES TIMEOUT 1)
CMAKE
for build in ordinary sanitizer; do
    second=""
    [ "$build" = ordinary ] || second=1
    SECOND=$second cmake -S "$work/project" -B "$work/$build" >"$work/$build.log" 2>&1 ||
        { cat "$work/$build.log"; echo "FAIL: the tiny project does not configure"; exit 1; }
    (cd "$work/$build" && ctest --output-junit junit.xml >>"$work/$build.log" 2>&1) || true
    [ -s "$work/$build/junit.xml" ] || { cat "$work/$build.log"; echo "FAIL: ctest wrote no JUnit file"; exit 1; }
done
files=(ordinary="$work/ordinary/junit.xml" sanitizer="$work/sanitizer/junit.xml" missing="$work/none.xml")

# same WHAT EXPECTED ACTUAL_FILE
same() {
    if [ "$(cat "$3")" = "$2" ]; then
        echo "ok   $1"
    else
        echo "FAIL: $1 is not as expected; expected:"
        echo "$2"
        echo "--- it printed:"
        cat "$3"
        failures=$((failures + 1))
    fi
}

bash "$skipped_script" "${files[@]}" >"$work/skipped.txt"
same "the list of skipped tests" '
3 test(s) skipped:
  lintian & co are not installed
    lintian_check (ordinary and sanitizer builds)
  no table at <t.txt>
    Cp932Table.Complete (ordinary and sanitizer builds)
  descriptors
    Deep.Tree (sanitizer build)' "$work/skipped.txt"

bash "$failed_script" "${files[@]}" >"$work/failed.txt"
lines=$(for i in $(seq 9 20); do echo "    line $i"; done)
each='
  box_closes (BUILD build):
    FAIL: the <エラー> box & its "text" did not close

  Engine.Works (BUILD build):
'"$lines"'

  slow (BUILD build):
    (no output: it was killed, or ran past its time)'
same "the list of failed tests" "${each//BUILD/ordinary}
${each//BUILD/sanitizer}

6 test(s) failed (the whole output is in each build's Testing/Temporary/LastTest.log); above, what each said." \
    "$work/failed.txt"

# A run that stopped before ctest wrote anything: nothing to say, and no error.
bash "$skipped_script" ordinary="$work/none.xml" >"$work/none.txt" && [ ! -s "$work/none.txt" ] ||
    { echo "FAIL: no JUnit file at all is not passed over quietly"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
