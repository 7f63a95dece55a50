#!/usr/bin/env bash
# Times the exports on sources that are one long line: peak memory against the line's length,
# and how soon a stop (SIGINT) sent while the line is being read ends the program. Also a sparse
# item file of 1 TB without a line end, which must end with the line-length error, soon and in
# bounded memory.
#
#   bash bench/long_lines.sh [DATA_DIR]      (default: build-bench/long-lines-data)
#
# Settings (environment):
#   BUILD_DIR   build folder of the benchmark (default build-bench; configured in Release)
#   PROGRAM     the program to time (default: the one built in BUILD_DIR)
#   LINE_MB     length of each long line in MB (default 200)
#   STOPS       stops timed for each source (default 5)
#   SPARSE      1 (default) also the sparse 1 TB item file; 0 skips it (for a program without a
#               limit on the line length, which would read until memory runs out)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
data=${1:-$build_dir/long-lines-data}
line_mb=${LINE_MB:-200}
stops=${STOPS:-5}
sparse=${SPARSE:-1}

[ -x /usr/bin/time ] || { echo "bench/long_lines.sh needs /usr/bin/time (Debian package time)" >&2; exit 1; }

if [ -z "${PROGRAM:-}" ]; then
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake --preset bench -B "$build_dir"
    fi
    cmake --build "$build_dir" -j --target piko2fennick >/dev/null
fi
program=$(realpath "${PROGRAM:-$build_dir/ui/piko2fennick}")

# --- Data: made once for its size -------------------------------------------------------------
bytes=$((line_mb * 1000 * 1000))
stamp="$data/stamp"
run_of() { head -c "$1" /dev/zero | tr '\0' "$2"; }  # count character
kind="$line_mb with a page of four"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$kind" ]; then
    rm -rf "$data"
    mkdir -p "$data/new/T/a" "$data/old-list" "$data/old-page" "$data/old-tree" "$data/sparse/T/a"
    echo "Making the long lines of $line_mb MB in $data"
    { run_of "$bytes" t; printf '\tu\r\n'; } >"$data/new/T/a/Item.dat"
    printf 'A\r\n' >"$data/old-list/tree.pkr"
    { printf '<NAME>'; run_of "$bytes" n; printf '\r\n<COMMENT>m\r\n'; } >"$data/old-list/A.pli"
    # One page whose title, address, option address and memo are all that long.
    printf 'A\r\n' >"$data/old-page/tree.pkr"
    { printf '<NAME>'; run_of "$bytes" n; printf '\r\n<URL>'; run_of "$bytes" u
      printf '\r\n<OPTION>Brows='; run_of "$bytes" b; printf '\r\n<COMMENT>'; run_of "$bytes" m
      printf '\r\n'; } >"$data/old-page/A.pli"
    { run_of "$bytes" f; printf '\r\n'; } >"$data/old-tree/tree.pkr"
    truncate -s 1T "$data/sparse/T/a/Item.dat"
    echo "$kind" >"$stamp"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- Whole runs: time, peak memory, status -----------------------------------------------------
rows=()
whole() {  # name source
    local out="$work/out.fk" status seconds rss_kb
    set +e
    /usr/bin/time -f '%e %M' -o "$work/time" "$program" "$2" "$out" >/dev/null 2>"$work/err"
    status=$?
    set -e
    # The last line: /usr/bin/time says first when the status is not 0.
    read -r seconds rss_kb < <(tail -n 1 "$work/time")
    rows+=("$(printf '%-28s %7s %9s %9s %6s  %s' "$1" "$line_mb" "$seconds" \
        "$(awk -v k="$rss_kb" 'BEGIN { printf "%.1f", k / 1024 }')" \
        "$(awk -v k="$rss_kb" -v b="$bytes" 'BEGIN { printf "%.2f", k * 1024 / b }')" \
        "status $status $(head -c 120 "$work/err" | tr '\n' ' ')")")
    rm -f "$out"
}

# --- Stops: SIGINT once the program holds half the line, time until it has ended ---------------
stop_rows=()
stop() {  # name source
    local out="$work/out.fk" latencies=() statuses=() half_kb=$((bytes / 2048))
    for _ in $(seq "$stops"); do
        printf 'old document' >"$out"
        "$program" "$2" "$out" >/dev/null 2>&1 &
        local pid=$! rss=0
        while kill -0 "$pid" 2>/dev/null; do
            rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
            [ "${rss:-0}" -ge "$half_kb" ] && break
        done
        local sent ended status
        sent=$(date +%s%N)
        kill -INT "$pid" 2>/dev/null || true
        set +e
        wait "$pid"
        status=$?
        set -e
        ended=$(date +%s%N)
        [ "$(cat "$out")" = "old document" ] || status="$status, DOCUMENT CHANGED"
        latencies+=("$(awk -v s="$sent" -v e="$ended" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')")
        statuses+=("$status")
    done
    stop_rows+=("$(printf '%-28s %s   (status %s)' "$1" "${latencies[*]}" \
        "$(printf '%s\n' "${statuses[@]}" | sort -u | tr '\n' ' ')")")
    rm -f "$out"
}

echo "Timing whole runs"
whole "new: one Item.dat line" "$data/new/T"
whole "old: one .pli line" "$data/old-list/tree.pkr"
whole "old: page of four lines" "$data/old-page/tree.pkr"
whole "old: one .pkr line" "$data/old-tree/tree.pkr"
[ "$sparse" = 1 ] && whole "new: sparse 1 TB Item.dat" "$data/sparse/T"
echo "Timing stops"
stop "new: one Item.dat line" "$data/new/T"
stop "old: one .pli line" "$data/old-list/tree.pkr"
stop "old: page of four lines" "$data/old-page/tree.pkr"
stop "old: one .pkr line" "$data/old-tree/tree.pkr"
[ "$sparse" = 1 ] && stop "new: sparse 1 TB Item.dat" "$data/sparse/T"

echo
echo "Machine: $(nproc) CPUs, data on $(df -PT "$data" | awk 'NR == 2 { print $2 }'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Whole runs; RSS = peak of the export, x = RSS / line length."
printf '%-28s %7s %9s %9s %6s  %s\n' source "line MB" seconds "RSS MB" x outcome
printf '%s\n' "${rows[@]}"
echo
echo "Stops: SIGINT sent once the program holds half the line; seconds from the signal to its end"
echo "(status 130: ended by SIGINT after removing its temporary file; the old document kept)."
printf '%s\n' "${stop_rows[@]}"
