#!/usr/bin/env bash
# The walk of each front end from its arguments to the bytes: for every source kind, the call
# stacks at the writes into the document, the reads of the source and the calls back to the front
# end's observer, as module walks, and how often each walk comes
# back to a module it had left (bench/README.md, "Call walk"). Needs gdb and bsdtar, and a build
# with debug information (the default preset's RelWithDebInfo).
#   bash bench/call_walk.sh [BUILD_DIR]     BUILD_DIR defaults to ./build
# Prints one line per distinct walk: front end, source, point (write, read, observer), re-entries,
# calls that took it, walk; then the most re-entries of each run by point.
# The status is 1 when a walk comes back more than CALL_WALK_LIMIT times (default 8).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
limit=${CALL_WALK_LIMIT:-8}
program=$build/ui/piko2fennick
generator=$build/bench/piko_generate_data
window_tests=$build/tests/gui/piko_window_tests
for tool in gdb bsdtar; do
    command -v "$tool" >/dev/null || { echo "call_walk: $tool is missing" >&2; exit 2; }
done
for file in "$program" "$generator"; do
    [ -x "$file" ] || { echo "call_walk: $file is missing; build first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
worst=0

# walk LABEL SOURCE-LABEL COMMAND...: the command run under gdb, its walks printed
walk() {
    local front=$1 label=$2 out=$work/out log=$work/log
    shift 2
    rm -rf "$out" "$log"
    mkdir "$out"
    (cd "$work" && TMPDIR=$out CALL_WALK_ROOT=$root CALL_WALK_OUT=$out CALL_WALK_SOURCE=$work/data CALL_WALK_LOG=$log \
        QT_QPA_PLATFORM=offscreen gdb -q -batch -x "$root/bench/call_walk.py" --args "$@" \
        >"$work/gdb.txt" 2>&1) || true
    if [ ! -s "$log" ]; then
        echo "call_walk: no write into the document from: $*" >&2
        sed 's/^/  /' "$work/gdb.txt" >&2
        exit 1
    fi
    if ! grep -q '^write' "$log"; then
        echo "call_walk: no write into the document from: $*" >&2
        exit 1
    fi
    sort -t $'\t' -k1,1r -k2,2n "$log" >"$log.sorted"
    while IFS=$'\t' read -r point back calls steps; do
        printf '%-6s %-20s %-8s %2d %6d  %s\n' "$front" "$label" "$point" "$back" "$calls" "$steps"
        [ "$back" -gt "$worst" ] && worst=$back
    done <"$log.sorted"
    printf '%-6s %-20s %s\n' "$front" "$label" "$(awk -F '\t' '
        $2 > most[$1] || !($1 in most) { most[$1] = $2 }
        END { printf "write %d, read %d, observer %d", most["write"], most["read"], most["observer"] }
    ' "$log")" >>"$work/summary"
    return 0
}

# The examples, and generated data large enough that the document writer hands on full buffers
# from inside the walk as well as the rest at its end.
mkdir -p "$work/data"
cp -r "$root/examples/new/PIKO" "$work/data/new"
cp -r "$root/examples/old" "$work/data/old"
"$generator" old "$work/data/gen-old" --records 3000 --folders 60 >/dev/null
"$generator" new "$work/data/gen-new" --records 3000 --folders 60 >/dev/null
for name in new old gen-old gen-new; do
    bsdtar -C "$work/data/$name" -czf "$work/data/$name.tgz" .
done
tree_file=$(cd "$work/data/old" && ls ./*.pkr | head -n 1)
gen_tree_file=$(cd "$work/data/gen-old" && find . -name '*.pkr' | head -n 1)

printf '%-6s %-20s %-8s %s %6s  %s\n' "front" "source" "point" "re" "calls" "walk"
cli() { walk cli "$1" "$program" "$2" "$work/out/doc.fk"; }
cli "new, folder" "$work/data/new"
cli "old, .pkr" "$work/data/old/$tree_file"
cli "new, .tgz" "$work/data/new.tgz"
cli "old, .tgz" "$work/data/old.tgz/$tree_file"
cli "new, generated" "$work/data/gen-new"
cli "old, generated" "$work/data/gen-old/$gen_tree_file"
cli "new, generated .tgz" "$work/data/gen-new.tgz"
cli "old, generated .tgz" "$work/data/gen-old.tgz/$gen_tree_file"

# The window, driven by its own tests: each presses 「実行」 on a small source of one kind. The
# tests' frames stand for the user and are left out of the walk.
if [ -x "$window_tests" ]; then
    window() { walk window "$1" "$window_tests" --gtest_filter="$2"; }
    window "new, folder" 'WindowTest.RunExportsTheNewFormatUnderTheNameWithFkAndKeepsTheBoxAsTyped'
    window "old, .pkr" 'WindowTest.RunExportsTheOldFormatToAnFkNameInAnyCase'
    window "new, .tgz" 'ArchiveWindowTest.ATypedPathInsideTheArchiveNeedsNoChoice'
    window "new, .tgz chosen" 'ArchiveWindowTest.TheChooserListsTheTreesAndItsPickIsExported'
else
    echo "call_walk: $window_tests is missing; the window is not measured" >&2
fi

echo
echo "most re-entries of a walk, by point:"
cat "$work/summary"
echo "most re-entries: $worst (limit $limit)"
[ "$worst" -le "$limit" ]
