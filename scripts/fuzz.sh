#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each of them for FUZZ_SECONDS (30 by
# default), all at once. Fails when any target finds a crash, a hang or a broken property; the
# input that did it stays under build-fuzz/artifacts/ and its path is printed.
#
#   bash scripts/fuzz.sh                        # the short run of the test suite
#   FUZZ_SECONDS=1800 bash scripts/fuzz.sh      # a long run
#   FUZZ_TARGETS="old_export" bash scripts/fuzz.sh
#
# Each target starts from its seeds in fuzz/corpus/<target>/ plus what earlier runs found
# (build-fuzz/corpus/<target>/); the seeds in the repository are never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-30}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
# Every target the build knows (fuzz/targets.cmake), unless FUZZ_TARGETS picks some.
mapfile -t targets < <(printf '%s\n' ${FUZZ_TARGETS:-$(cat "$build/fuzz/targets.txt")})

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if command -v llvm-symbolizer >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi

started="$build/logs/.started"
mkdir -p "$build/logs"
touch "$started"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$build/logs"
  # -timeout: one input running longer than 25 s counts as a hang. The outer timeout only
  # guards against the fuzzer itself not stopping.
  timeout --kill-after=30 $((seconds + 120)) \
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
      "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || true)
    echo "fuzz $t: clean, ${runs:-?} inputs in ${seconds} s"
  else
    failed=1
    echo "fuzz $t: FAILED (log: $build/logs/$t.log)"
    grep -E 'ERROR|property failed|SUMMARY|Test unit written' "$build/logs/$t.log" | head -20 || true
    find "$build/artifacts/$t" -type f -newer "$started" -printf '  reproducer: %p\n'
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found a fault; rerun one input with: build-fuzz/fuzz/fuzz_TARGET REPRODUCER"
  exit 1
fi
