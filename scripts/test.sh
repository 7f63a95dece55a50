#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through ctest; then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every fuzz
# target.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ -f scripts/test-sanitizers.sh ]; then bash scripts/test-sanitizers.sh; fi
if [ -f scripts/fuzz.sh ]; then bash scripts/fuzz.sh; fi
