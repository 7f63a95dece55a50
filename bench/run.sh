#!/usr/bin/env bash
# Times the old- and the new-format export on large generated data sets against the floor of
# the same I/O, at two sizes, and checks the documents.
#
#   bash bench/run.sh [DATA_DIR]      (default: build-bench/bench-data)
#
# Settings (environment):
#   BUILD_DIR    build folder of the benchmark (default build-bench; configured in Release)
#   REPS         timed repetitions of each command, warm cache, median taken (default 5)
#   OLD_RECORDS  OLD_FOLDERS   full size of the old-format data (default 1000000 and 30000)
#   NEW_RECORDS  NEW_FOLDERS   full size of the new-format data (default 1000000 and 100000)
#   SMALL        the smaller size is the full size divided by this (default 10)
#   SEED         seed of the generator (default 1)
#   STRACE_SIZES sizes whose system calls are counted with strace (default "small"; "" for none)
#   OLD_SHAPES   1 (default) also times two old-format shapes: one item list of LIST_MB MB of
#                "<COMM" lines (default 105), and a tree file DEEP folders deep (default 2500)
#                with DEEP_LINES lines (default 2000), each folder with its item list; 0 skips them
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
data=${1:-$build_dir/bench-data}
reps=${REPS:-5}
old_records=${OLD_RECORDS:-1000000}
old_folders=${OLD_FOLDERS:-30000}
new_records=${NEW_RECORDS:-1000000}
new_folders=${NEW_FOLDERS:-100000}
small=${SMALL:-10}
seed=${SEED:-1}

strace_sizes=${STRACE_SIZES-small}
old_shapes=${OLD_SHAPES:-1}
list_mb=${LIST_MB:-105}
deep=${DEEP:-2500}
deep_lines=${DEEP_LINES:-2000}

[ -x /usr/bin/time ] || { echo "bench/run.sh needs /usr/bin/time (Debian package time)" >&2; exit 1; }
if [ -n "$strace_sizes" ] && ! command -v strace >/dev/null; then
    echo "bench/run.sh needs strace to count system calls (or STRACE_SIZES=)" >&2
    exit 1
fi

# --- Build ------------------------------------------------------------------------------------
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake --preset bench -B "$build_dir"
fi
cmake --build "$build_dir" -j --target piko2fennick piko_generate_data >/dev/null
program=$(realpath "$build_dir/ui/piko2fennick")
generator=$(realpath "$build_dir/bench/piko_generate_data")

# --- Disk -------------------------------------------------------------------------------------
# About 180 bytes a record in the sources, as much again for the document and for the floor's
# copy, and 8 kB a folder (its own block and its item file's), for both formats at both sizes.
mkdir -p "$data"
records_total=$(((old_records + new_records) * (small + 1) / small))
folders_total=$(((old_folders + new_folders) * (small + 1) / small))
need_kb=$((records_total * 180 * 3 / 1024 + folders_total * 8 + 512 * 1024))
free_kb=$(df -Pk "$data" | awk 'NR == 2 { print $4 }')
echo "Data in $data: $((free_kb / 1024)) MB free, about $((need_kb / 1024)) MB needed."
if [ "$free_kb" -lt "$need_kb" ]; then
    echo "Not enough free disk for the benchmark data; pass a folder on a larger disk." >&2
    exit 1
fi

# --- Data -------------------------------------------------------------------------------------
# Generated once for its settings; a stamp file remembers them.
generate() {  # format records folders dir
    local stamp="$4.stamp" settings="$1 $2 $3 $seed"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$settings" ]; then return; fi
    rm -rf "$4" "$stamp"
    echo "Generating $1-format data: $2 records, $3 folders in $4"
    "$generator" "$1" "$4" --records "$2" --folders "$3" --seed "$seed" >/dev/null
    echo "$settings" >"$stamp"
}

sizes=(small full)
declare -A records folders
records[old-small]=$((old_records / small)) folders[old-small]=$((old_folders / small))
records[old-full]=$old_records folders[old-full]=$old_folders
records[new-small]=$((new_records / small)) folders[new-small]=$((new_folders / small))
records[new-full]=$new_records folders[new-full]=$new_folders
for size in "${sizes[@]}"; do
    generate old "${records[old-$size]}" "${folders[old-$size]}" "$data/old-$size"
    generate new "${records[new-$size]}" "${folders[new-$size]}" "$data/new-$size"
done

# --- Timing -----------------------------------------------------------------------------------
work=$data/out
mkdir -p "$work"
tree_file=ブックマーク.pkr

# Seconds of one run of a command, its output thrown away; the peak RSS in kB goes to $work/rss.
seconds() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
best() { printf '%s\n' "$@" | sort -g | head -n 1; }

# The floors: every source file of the export copied into one file, and for the new format the
# walk over the tree as well.
floor_old() {
    local dir=$1
    { cat "$dir/$tree_file"; xargs -0 cat <"$work/pli-list"; } >"$work/floor.out"
}
floor_new() {
    local dir=$1
    find "$dir/PIKO" -name Item.dat -type f -print0 | xargs -0 cat >"$work/floor.out"
}
export -f floor_old floor_new
export work tree_file

rows=()
checks=()
for size in "${sizes[@]}"; do
    for format in old new; do
        dir=$data/$format-$size
        if [ "$format" = old ]; then
            source_path=$dir/$tree_file
            find "$dir" -maxdepth 1 -name '*.pli' -print0 >"$work/pli-list"
        else
            source_path=$dir/PIKO
        fi
        document=$work/$format-$size.fk
        # One run of each to warm the cache, then the timed repetitions, alternating.
        bash -c "floor_$format \"\$1\"" _ "$dir"
        bytes=$(stat -c %s "$work/floor.out")
        "$program" "$source_path" "$document" >/dev/null
        echo "Timing the $format format, $size size (${records[$format-$size]} records," \
            "${folders[$format-$size]} folders, $((bytes / 1024 / 1024)) MB of sources," \
            "$(($(stat -c %s "$document") / 1024 / 1024)) MB of document)"
        floor_times=() export_times=() rss_values=()
        for ((r = 0; r < reps; r++)); do
            floor_times+=("$(seconds bash -c "floor_$format \"\$1\"" _ "$dir")")
            export_times+=("$(seconds "$program" "$source_path" "$document")")
            rss_values+=("$(cat "$work/rss")")
        done
        floor=$(median "${floor_times[@]}")
        exported=$(median "${export_times[@]}")
        rss=$(median "${rss_values[@]}")
        ratio=$(awk -v e="$exported" -v f="$floor" 'BEGIN { printf "%.2f", e / f }')
        rows+=("$(printf '%-4s %-6s %9s %8s %9s %9s %9s %6s %9s' "$format" "$size" \
            "${records[$format-$size]}" "${folders[$format-$size]}" "$floor" \
            "$(best "${floor_times[@]}")" "$exported" "$ratio" "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')")")
        checks+=("$format $size: $("$generator" check "$document" "$dir" || true)")
        rm -f "$work/floor.out"
    done
done

# --- System calls -----------------------------------------------------------------------------
# One run of the export and one of its floor under strace -c -f, counted per source file (the
# tree file and every item list; every Item.dat): what the export costs the kernel beside cat.
# The floor's counts include the start of bash, find, xargs and cat, spread over the files.
syscall_rows=()
count_calls() {  # output command...
    local out=$1
    shift
    strace -f -c -o "$out" "$@" >/dev/null
}
# "name calls" for every row of an strace -c table.
calls_of() { awk '/^-+ / { n++; next } n == 1 && NF >= 5 { print $NF, $4 }' "$1"; }
# The calls per source file, by kind: total, open, stat, read, write, close, list, other.
per_file() {  # table files
    calls_of "$1" | awk -v files="$2" '
        { n = $2; total += n
          if ($1 ~ /^open/) k = "open"
          else if ($1 ~ /stat/) k = "stat"
          else if ($1 ~ /^(read|pread64)$/) k = "read"
          else if ($1 ~ /^(write|pwrite64|writev)$/) k = "write"
          else if ($1 == "close") k = "close"
          else if ($1 ~ /^getdents/) k = "list"
          else k = "other"
          c[k] += n }
        END { printf "%9.2f %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f",
              total / files, c["open"] / files, c["stat"] / files, c["read"] / files,
              c["write"] / files, c["close"] / files, c["list"] / files, c["other"] / files }'
}
for size in $strace_sizes; do
    for format in old new; do
        dir=$data/$format-$size
        if [ "$format" = old ]; then
            source_path=$dir/$tree_file
            find "$dir" -maxdepth 1 -name '*.pli' -print0 >"$work/pli-list"
            files=$(($(tr -cd '\0' <"$work/pli-list" | wc -c) + 1))
        else
            source_path=$dir/PIKO
            files=$(find "$dir/PIKO" -name Item.dat -type f | wc -l)
        fi
        echo "Counting the system calls of the $format format, $size size, and of its floor"
        count_calls "$work/strace-floor" bash -c "floor_$format \"\$1\"" _ "$dir"
        count_calls "$work/strace-export" "$program" "$source_path" "$work/$format-$size.fk"
        syscall_rows+=("$(printf '%-4s %-6s %-7s %8s %s' "$format" "$size" floor "$files" \
            "$(per_file "$work/strace-floor" "$files")")")
        syscall_rows+=("$(printf '%-4s %-6s %-7s %8s %s' "$format" "$size" export "$files" \
            "$(per_file "$work/strace-export" "$files")")")
        rm -f "$work/floor.out"
    done
done

# --- Old-format shapes -------------------------------------------------------------------------
# Memory must not follow the size of one item list, and time must not follow the depth of the
# tree file's folder: each item list is opened relative to that folder, not by its whole path.
shape_rows=()
time_shape() {  # name source floor-command...
    local name=$1 source=$2 document=$work/shape.fk
    shift 2
    echo "Timing the shape: $name"
    "$@" >/dev/null
    "$program" "$source" "$document" >/dev/null
    local floor_s export_s rss
    floor_s=$(seconds "$@")
    export_s=$(seconds "$program" "$source" "$document")
    rss=$(awk -v k="$(cat "$work/rss")" 'BEGIN { printf "%.1f", k / 1024 }')
    shape_rows+=("$(printf '%-34s %9s %9s %6s %9s' "$name" "$floor_s" "$export_s" \
        "$(awk -v e="$export_s" -v f="$floor_s" 'BEGIN { printf "%.2f", e / f }')" "$rss")")
    rm -f "$document" "$work/floor.out"
}
if [ "$old_shapes" = 1 ]; then
    shapes=$data/old-shapes
    big=$shapes/big
    if [ ! -f "$big/big.pli" ] || [ "$(cat "$big/stamp" 2>/dev/null)" != "$list_mb" ]; then
        echo "Generating one item list of $list_mb MB of \"<COMM\" lines in $big"
        rm -rf "$big" && mkdir -p "$big"
        printf 'big\r\n' >"$big/tree.pkr"
        # yes ends by SIGPIPE when head has enough.
        (set +o pipefail; yes $'<COMMENT>a memo of the page\r' | head -c $((list_mb << 20))) \
            >"$big/big.pli"
        echo "$list_mb" >"$big/stamp"
    fi
    time_shape "one list of $list_mb MB" "$big/tree.pkr" \
        bash -c 'cat "$1/tree.pkr" "$1/big.pli" >"$work/floor.out"' _ "$big"

    # The chain is longer than PATH_MAX, so it is made and read a folder at a time.
    chain=$shapes/deep
    deep_path=$chain$(printf '/d%.0s' $(seq "$deep"))
    if [ "$(cat "$chain.stamp" 2>/dev/null)" != "$deep $deep_lines" ]; then
        echo "Generating a tree file $deep folders deep with $deep_lines lines in $chain"
        rm -rf "$chain" "$chain.stamp" && mkdir -p "$chain"
        # This takes minutes: each step of the chain is slower than the one above it.
        (
            cd "$chain"
            for ((i = 1; i <= deep; i++)); do
                mkdir d && cd d
                if ((i % 250 == 0 || i == deep)); then echo "  $i of $deep folders made"; fi
            done
            for ((i = 0; i < deep_lines; i++)); do
                printf ' folder%d\r\n' "$i" >>tree.pkr
                printf '<NAME>page %d\r\n<URL>http://example.jp/%d\r\n<COMMENT>memo\r\n' \
                    "$i" "$i" >"folder$i.pli"
                if (((i + 1) % 500 == 0 || i + 1 == deep_lines)); then
                    echo "  $((i + 1)) of $deep_lines lines and item lists written"
                fi
            done
        )
        echo "$deep $deep_lines" >"$chain.stamp"
    fi
    # Down the chain one relative chdir at a time (a shell's cd walks its whole logical path
    # every time), then cat of the files by their short names.
    time_shape "tree file $deep deep, $deep_lines lines" "$deep_path/tree.pkr" \
        perl -e 'chdir $ARGV[0] or die; for (1 .. $ARGV[1]) { chdir "d" or die }
                 open STDOUT, ">", $ARGV[2] or die; exec "cat", "tree.pkr", glob("*.pli")' \
        "$chain" "$deep" "$(realpath "$work")/floor.out"
fi

echo
echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
    "data on $(df -PT "$data" | awk 'NR == 2 { print $2 }'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Median of $reps warm runs (best floor beside it); ratio = export / floor; RSS = peak of the export."
echo
printf '%-4s %-6s %9s %8s %9s %9s %9s %6s %9s\n' format size records folders "floor s" "best s" \
    "export s" ratio "RSS MB"
printf '%s\n' "${rows[@]}"
if [ ${#syscall_rows[@]} -gt 0 ]; then
    echo
    echo "System calls per source file (strace -c -f; list = getdents64):"
    printf '%-4s %-6s %-7s %8s %9s %6s %6s %6s %6s %6s %6s %6s\n' format size command files \
        total open stat read write close list other
    printf '%s\n' "${syscall_rows[@]}"
fi
if [ ${#shape_rows[@]} -gt 0 ]; then
    echo
    echo "Old-format shapes (one warm run each after a warm-up; the floor is cat of the same files):"
    printf '%-34s %9s %9s %6s %9s\n' shape "floor s" "export s" ratio "RSS MB"
    printf '%s\n' "${shape_rows[@]}"
fi
echo
echo "Documents checked against the generator's counts and sampled blocks:"
printf '  %s\n' "${checks[@]}"
if printf '%s\n' "${checks[@]}" | grep -q FAILED; then exit 1; fi
