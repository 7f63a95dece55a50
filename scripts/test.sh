#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through ctest; then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every fuzz
# target. At the end, pass or fail, it lists the tests that were skipped and why.
set -euo pipefail
cd "$(dirname "$0")/.."

junit=(build/junit.xml build-asan/junit.xml)
rm -f "${junit[@]}"
trap 'bash scripts/skipped-tests.sh "${junit[@]}"' EXIT

bash scripts/install-deps.sh
jobs=$(nproc)

# The default presets of CMakePresets.json: build/, RelWithDebInfo.
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" --output-junit junit.xml

if [ -f scripts/test-sanitizers.sh ]; then bash scripts/test-sanitizers.sh; fi
if [ -f scripts/fuzz.sh ]; then bash scripts/fuzz.sh; fi
