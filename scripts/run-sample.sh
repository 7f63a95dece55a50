#!/usr/bin/env bash
# Installs what is missing, builds piko2fennick, exports the sample data in examples/ (both
# formats) into out/ and shows the resulting documents.
#   BUILD_DIR=dir   build there instead of ./build
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}

bash scripts/install-deps.sh
cmake --preset default -B "$build_dir"
# Only the program: the tests and benchmarks are built by scripts/test.sh.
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
if [ "$(id -u)" -eq 0 ]; then
    echo "'cmake --install $build_dir' installs it for every user under /usr/local" \
        "('bash scripts/uninstall.sh /usr/local' removes it again)."
else
    echo "'cmake --install $build_dir --prefix ~/.local' installs it for you" \
        "('bash scripts/uninstall.sh ~/.local' removes it again)."
fi
