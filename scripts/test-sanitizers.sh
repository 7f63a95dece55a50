#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan
# and runs it through ctest. Any report of either sanitizer fails the test that caused it.
# The benchmarks are left out: they measure the ordinary build.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(pwd)/build-asan"
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIKO_SANITIZE=ON \
  -DPIKO_BUILD_BENCH=OFF ${PIKO_ASAN_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs"
