#!/usr/bin/env bash
# Times the export straight from an archive against bsdtar reading every entry of the same
# archive (bsdtar -xOf ARCHIVE >/dev/null), side by side, for both formats and each archive type,
# with the export of the same tree unpacked on disk beside them, and checks each document against
# that one.
#
#   bash bench/archives.sh [DATA_DIR]      (default: build-bench/archive-data)
#
# Settings (environment):
#   BUILD_DIR    build folder of the benchmark (default build-bench; configured in Release)
#   PROGRAM      the program to time (default: BUILD_DIR's, built first), to set another build
#                beside it on the same data
#   REPS         timed repetitions of each command, warm cache, median taken (default 5)
#   OLD_RECORDS  OLD_FOLDERS   size of the old-format data (default 300000 and 9000)
#   NEW_RECORDS  NEW_FOLDERS   size of the new-format data (default 300000 and 30000)
#   TYPES        archive types to time (default "zip tgz txz 7z tar"; lzh is slow to make with
#                jlha, add it for a small data set)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
data=${1:-$build_dir/archive-data}
reps=${REPS:-5}
old_records=${OLD_RECORDS:-300000}
old_folders=${OLD_FOLDERS:-9000}
new_records=${NEW_RECORDS:-300000}
new_folders=${NEW_FOLDERS:-30000}
types=${TYPES:-zip tgz txz 7z tar}

for tool in /usr/bin/time bsdtar zip 7zz; do
    command -v "$tool" >/dev/null || { echo "bench/archives.sh needs $tool" >&2; exit 1; }
done
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake --preset bench -B "$build_dir"
fi
cmake --build "$build_dir" -j --target piko2fennick piko_generate_data >/dev/null
program=$(realpath "${PROGRAM:-$build_dir/ui/piko2fennick}")
generator=$(realpath "$build_dir/bench/piko_generate_data")
mkdir -p "$data"
data=$(realpath "$data")

generate() {  # format records folders dir
    local stamp="$4.stamp" settings="$1 $2 $3"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$settings" ]; then return; fi
    rm -rf "$4" "$stamp" "$4".*
    echo "Generating $1-format data: $2 records, $3 folders"
    "$generator" "$1" "$4" --records "$2" --folders "$3" >/dev/null
    echo "$settings" >"$stamp"
}

pack() {  # dir type: the archive of the dir's content, made once
    local dir=$1 type=$2 archive="$1.$2"
    [ -f "$archive" ] && return
    case $type in
        zip) (cd "$dir" && zip -qrX "$archive" .) ;;
        tgz) bsdtar -C "$dir" -czf "$archive" . ;;
        txz) bsdtar -C "$dir" -cJf "$archive" . ;;
        tar) bsdtar -C "$dir" -cf "$archive" . ;;
        7z) (cd "$dir" && 7zz a -bso0 -bsp0 "$archive" . >/dev/null) ;;
        lzh) (cd "$dir" && LC_ALL=C.UTF-8 jlha a2yo5 "$archive" * >/dev/null 2>&1) ;;
    esac
}

seconds() {  # command...: wall seconds of one run
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

read_all() { bsdtar -xOf "$1" >/dev/null; }

generate old "$old_records" "$old_folders" "$data/old"
generate new "$new_records" "$new_folders" "$data/new"
"$program" "$data/old/ブックマーク.pkr" "$data/old-disk.fk" >/dev/null
"$program" "$data/new/PIKO" "$data/new-disk.fk" >/dev/null

printf '%-4s %-4s %10s %10s %10s %10s %8s %10s\n' format type archive bsdtar "from disk" export ratio "peak RSS"
for format in old new; do
    for type in $types; do
        pack "$data/$format" "$type"
        archive="$data/$format.$type"
        source=$archive
        [ "$format" = new ] && source="$archive/PIKO"
        document="$data/$format-$type.fk"
        read_all "$archive"
        "$program" "$source" "$document" >/dev/null
        cmp -s "$document" "$data/$format-disk.fk" ||
            { echo "$format $type: the document differs from the tree's on disk" >&2; exit 1; }
        floor=() disk=() export=() rss=()
        disk_source=$data/old/ブックマーク.pkr
        [ "$format" = new ] && disk_source=$data/new/PIKO
        for _ in $(seq "$reps"); do
            floor+=("$(seconds read_all "$archive")")
            disk+=("$(seconds "$program" "$disk_source" "$data/$format-disk.fk")")
            export+=("$(seconds "$program" "$source" "$document")")
            rss+=("$(/usr/bin/time -f %M "$program" "$source" "$document" 2>&1 >/dev/null | tail -n 1)")
        done
        f=$(median "${floor[@]}") d=$(median "${disk[@]}") e=$(median "${export[@]}")
        r=$(median "${rss[@]}")
        printf '%-4s %-4s %8d kB %9.3fs %9.3fs %9.3fs %8.2f %7.1f MB\n' "$format" "$type" \
            $(($(stat -c %s "$archive") / 1024)) "$f" "$d" "$e" "$(awk -v e="$e" -v f="$f" 'BEGIN { print e / f }')" \
            "$(awk -v r="$r" 'BEGIN { print r / 1024 }')"
    done
done

# An archive bomb in small: one Item.dat of BOMB_MB megabytes of one page line, a few hundred
# kilobytes as tar.gz. Memory must stay flat; the kept data goes to the spool's temporary file.
bomb_mb=${BOMB_MB:-512}
if [ "$bomb_mb" -gt 0 ]; then
    bomb=$data/bomb-$bomb_mb.tgz
    if [ ! -f "$bomb" ]; then
        mkdir -p "$data/bomb/T/a"
        # yes ends by SIGPIPE when head has enough, which pipefail would take for a failure.
        { yes $'title\thttp://example.jp/\r' || true; } | head -c "${bomb_mb}M" >"$data/bomb/T/a/Item.dat"
        bsdtar -C "$data/bomb" -czf "$bomb" T
        rm -rf "$data/bomb"
    fi
    f=$(seconds read_all "$bomb")
    line=$(/usr/bin/time -f '%e %M' "$program" "$bomb" "$data/bomb.fk" 2>&1 >/dev/null | tail -n 1)
    printf 'bomb: %d kB of tar.gz holding %d MB: bsdtar %.3fs, export %.3fs, peak RSS %.1f MB\n' \
        $(($(stat -c %s "$bomb") / 1024)) "$bomb_mb" "$f" "${line% *}" \
        "$(awk -v r="${line#* }" 'BEGIN { print r / 1024 }')"
    rm -f "$data/bomb.fk"
fi
