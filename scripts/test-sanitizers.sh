#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer, once with GCC
# (build-asan) and once with Clang (build-clang-asan), and runs it through ctest. The two
# compilers instrument differently and each finds faults the other misses. Any report of either
# sanitizer fails the test that caused it; both suites run even when the first fails. The
# benchmarks are left out: they measure the ordinary build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The asan and clang-asan presets of CMakePresets.json: their build folders, and the sanitizers'
# options for the tests.
status=0
for preset in asan clang-asan; do
  cmake --preset "$preset" ${PIKO_ASAN_CMAKE_ARGS:-}
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" --output-junit junit.xml || status=1
done
exit "$status"
