#!/usr/bin/env bash
# Builds the Debian package from the build tree, as `cpack -G DEB` does, into its own folder so
# that a package the user made is left alone; then checks that its files' modes and owners are
# Debian's whoever built it. It is built under the umask 0002 of a Debian 13 user, where a mode
# that followed the umask would show as a group-writable file or folder.
#
# usage: build_package.sh CPACK_CONFIG OUTPUT_FOLDER
set -euo pipefail
config=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
# cpack's installation rewrites the build's install_manifest.txt with the package's /usr paths;
# the one that the user's own installation left is put back.
manifest=$(dirname "$config")/install_manifest.txt
if [ -f "$manifest" ]; then
    cp -p "$manifest" "$out/install_manifest.txt.before"
    trap 'mv -f "$out/install_manifest.txt.before" "$manifest"' EXIT
else
    trap 'rm -f "$manifest"' EXIT
fi
umask 0002
cpack -G DEB --config "$config" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    exit 1
}
deb=$(ls "$out"/piko2fennick_*.deb)
echo "$deb"

# Folders 0755, the program 0755, every other file 0644, all of root's.
bad=$(dpkg-deb -c "$deb" | awk '
    $2 != "root/root" { print; next }
    $6 ~ /^\.\/usr\/bin\/[^\/]+$/ { if ($1 != "-rwxr-xr-x") print; next }
    /^d/ { if ($1 != "drwxr-xr-x") print; next }
    $1 != "-rw-r--r--" { print }')
if [ -n "$bad" ]; then
    echo "FAIL: entries of the package with other modes or owners than Debian expects:"
    echo "$bad"
    exit 1
fi
