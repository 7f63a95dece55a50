#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through ctest; then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, built with GCC and with Clang, and
# a short run of every fuzz target. At the end, pass or fail, it lists the tests that were
# skipped, why, and in which build, and last the tests that failed, each with what it said.
#
#   bash scripts/test.sh                   # everything
#   bash scripts/test.sh --ordinary-only   # only the ordinary build's suite: no sanitizer build
#                                          # and no fuzzing (scripts/check-release.sh uses it to
#                                          # try a fresh release in the time CI has)
set -euo pipefail
cd "$(dirname "$0")/.."

everything=1
case ${1:-} in
  "") ;;
  --ordinary-only) everything=0 ;;
  *)
    echo "usage: $0 [--ordinary-only]" >&2
    exit 2
    ;;
esac

junit=(ordinary=build/junit.xml gcc-sanitizer=build-asan/junit.xml
  clang-sanitizer=build-clang-asan/junit.xml)
rm -f build/junit.xml build-asan/junit.xml build-clang-asan/junit.xml
trap 'bash scripts/skipped-tests.sh "${junit[@]}"; bash scripts/failed-tests.sh "${junit[@]}"' EXIT

if [ "$everything" -eq 1 ]; then
  bash scripts/install-deps.sh --test-suite --sanitizers
else
  bash scripts/install-deps.sh --test-suite
fi
jobs=$(nproc)

# The default presets of CMakePresets.json: build/, RelWithDebInfo; with the tests, also where
# scripts/run-sample.sh made the folder for the program alone.
cmake --preset default -DBUILD_TESTING=ON
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" --output-junit junit.xml

[ "$everything" -eq 1 ] || exit 0
if [ -f scripts/test-sanitizers.sh ]; then bash scripts/test-sanitizers.sh; fi
if [ -f scripts/fuzz.sh ]; then bash scripts/fuzz.sh; fi
