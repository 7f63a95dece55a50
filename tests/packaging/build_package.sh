#!/usr/bin/env bash
# Builds the Debian package from the build tree, as `cpack -G DEB` does, into its own folder so
# that a package the user made is left alone.
#
# usage: build_package.sh CPACK_CONFIG OUTPUT_FOLDER
set -euo pipefail
config=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$config" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    exit 1
}
ls "$out"/piko2fennick_*.deb
