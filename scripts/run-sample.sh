#!/usr/bin/env bash
# Installs what is missing, builds piko2fennick, exports the sample data in examples/ (both
# formats) into out/ and shows the resulting documents.
#   BUILD_DIR=dir   build there instead of ./build
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}

# Only what the program needs: the tests and benchmarks, and what they need, are scripts/test.sh's.
bash scripts/install-deps.sh --build
# A new build folder is made for the program alone; one that is there keeps its settings (the
# tests of scripts/test.sh, for one).
testing=()
[ -f "$build_dir/CMakeCache.txt" ] || testing=(-DBUILD_TESTING=OFF)
cmake --preset default -B "$build_dir" "${testing[@]}"
cmake --build "$build_dir" -j "$(nproc)" --target piko2fennick
program=$build_dir/ui/piko2fennick

mkdir -p out
old_document=out/examples-old.fk
new_document=out/examples-new.fk
"$program" examples/old/ブックマーク.pkr "$old_document"
"$program" examples/new/PIKO "$new_document"

# The documents are Shift_JIS with CR LF, as Fennick reads them; shown here in UTF-8.
show() {
    echo
    echo "=== $1 (from $2), shown in UTF-8 ==="
    iconv -f CP932 -t UTF-8 "$1" | tr -d '\r'
}
show "$old_document" "examples/old/ブックマーク.pkr, old format"
show "$new_document" "examples/new/PIKO, new format"
echo
echo "The documents (code page 932, CR LF) are $PWD/$old_document and $PWD/$new_document."
echo "The program is $PWD/$program."
# Only what works for whoever ran this: a system-wide installation needs root.
source scripts/root.sh
if is_root; then
    echo "'cmake --install $build_dir' installs it for every user under /usr/local" \
        "('bash scripts/uninstall.sh /usr/local' removes it again)."
else
    echo "'cmake --install $build_dir --prefix ~/.local' installs it for you" \
        "('bash scripts/uninstall.sh ~/.local' removes it again)."
fi
