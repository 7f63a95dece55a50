#!/usr/bin/env bash
# Times the new-format export on trees of unusual shape, each stressing one dimension of the
# scan: a diamond chain of links (every level doubles the paths through the links), a chain of
# folders far deeper than PATH_MAX, and a great many sibling folders. Peak memory beside time.
#
#   bash bench/shapes.sh [DATA_DIR]      (default: build-bench/shapes-data)
#
# Settings (environment):
#   BUILD_DIR      build folder of the benchmark (default build-bench; configured in Release)
#   PROGRAM        the program to time (default: the one built in BUILD_DIR)
#   BEFORE         a second program to time on the same data, for a before-and-after table
#   BEFORE_LIMIT   seconds after which a run of BEFORE is stopped (default 600)
#   DIAMOND CHAIN SIBLINGS   the sizes (default 30, 12000 and 200000)
#   BEFORE_DIAMOND           the diamond's size for BEFORE (default 14: each level doubles its
#                            document, and 30 levels would fill the disk)
#   REPS           timed repetitions of each command, warm cache, median taken (default 3)
#   BEFORE_REPS    the same for BEFORE (default 1, cold: the old program may take minutes)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
data=${1:-$build_dir/shapes-data}
reps=${REPS:-3}
before=${BEFORE:-}
before_limit=${BEFORE_LIMIT:-600}
diamond=${DIAMOND:-30}
chain=${CHAIN:-12000}
siblings=${SIBLINGS:-200000}
before_diamond=${BEFORE_DIAMOND:-14}
before_reps=${BEFORE_REPS:-1}

[ -x /usr/bin/time ] || { echo "bench/shapes.sh needs /usr/bin/time (Debian package time)" >&2; exit 1; }

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DPIKO_BUILD_GUI=OFF -DPIKO_BUILD_TESTS=OFF
fi
cmake --build "$build_dir" -j --target piko2fennick piko_generate_shapes >/dev/null
program=$(realpath "${PROGRAM:-$build_dir/ui/piko2fennick}")
generator=$(realpath "$build_dir/bench/piko_generate_shapes")

# Generated once for its size, into a folder named after it; a generation cut short is finished
# by the next one (the generator takes what already stands).
generate() {  # shape size dir
    local stamp="$3.stamp"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$1 $2" ]; then return; fi
    echo "Generating the $1 shape, size $2, in $3"
    "$generator" "$1" "$3" "$2"
    echo "$1 $2" >"$stamp"
}

mkdir -p "$data/out"
work=$data/out

# "seconds peak-kB status" of one run, its output thrown away; a run longer than the limit is
# stopped and shown as such.
run_once() {  # limit program source
    local start end status=0
    start=$(date +%s%N)
    timeout "$1" /usr/bin/time -f '%M' -o "$work/rss" "$2" "$3" "$work/out.fk" >/dev/null \
        2>"$work/err" || status=$?
    end=$(date +%s%N)
    if [ "$status" -eq 124 ]; then
        echo "stopped after ${1}s"
        return
    fi
    awk -v ns=$((end - start)) -v kb="$(tail -n 1 "$work/rss")" -v st="$status" \
        'BEGIN { printf "%.3f s, %.1f MB, status %d", ns / 1e9, kb / 1024, st }'
}

median_run() {  # repetitions limit program source
    local runs=() n=$1
    shift
    for ((r = 0; r < n; r++)); do runs+=("$(run_once "$@")"); done
    printf '%s\n' "${runs[@]}" | sort -g | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'
}

rows=()
measure() {  # label shape size program limit repetitions
    local dir=$data/$2-$3
    generate "$2" "$3" "$dir"
    local result
    [ "$6" -gt 1 ] && run_once "$5" "$4" "$dir" >/dev/null  # warms the cache
    result=$(median_run "$6" "$5" "$4" "$dir")
    local doc_kb=0
    [ -f "$work/out.fk" ] && doc_kb=$(($(stat -c %s "$work/out.fk") / 1024))
    rows+=("$(printf '%-7s %-9s %7s   %-36s %9s kB' "$1" "$2" "$3" "$result" "$doc_kb")")
    rm -f "$work/out.fk"
}

measure after diamond "$diamond" "$program" 600 "$reps"
measure after chain "$chain" "$program" 600 "$reps"
measure after siblings "$siblings" "$program" 600 "$reps"
if [ -n "$before" ]; then
    before=$(realpath "$before")
    measure before diamond "$before_diamond" "$before" "$before_limit" "$before_reps"
    measure before chain "$chain" "$before" "$before_limit" "$before_reps"
    measure before siblings "$siblings" "$before" "$before_limit" "$before_reps"
fi

echo
echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
    "data on $(df -PT "$data" | awk 'NR == 2 { print $2 }'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Median of $reps warm runs ($before_reps for before): wall time, peak RSS, exit status; then the document's size."
echo
printf '%s\n' "${rows[@]}"
