#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan
# and runs it through ctest. Any report of either sanitizer fails the test that caused it.
# The benchmarks are left out: they measure the ordinary build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The asan presets of CMakePresets.json: build-asan, and the sanitizers' options for the tests.
cmake --preset asan ${PIKO_ASAN_CMAKE_ARGS:-}
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" --output-junit junit.xml
