#!/usr/bin/env bash
# Removes what `cmake --install BUILD_DIR --prefix PREFIX` installed under PREFIX: the program,
# its manual pages, desktop entry, icons, AppStream metadata and documentation, and the folders
# that held them once they are empty (but PREFIX's top folders and share/man). It never touches
# the files of the Debian package: it refuses /usr (`apt remove piko2fennick` removes the
# package), and it keeps any file that dpkg says belongs to a package.
#
#   bash scripts/uninstall.sh ~/.local            # what a user installed for themselves
#   bash scripts/uninstall.sh /usr/local          # as root: the system-wide installation
#   bash scripts/uninstall.sh --dry-run PREFIX    # only list what it would remove
#   ... [BUILD_DIR]                               # the build that was installed (default build)
#
# The list of files comes from the build itself, by installing it into a scratch folder: the
# build's install_manifest.txt is not used (cpack overwrites it with the package's /usr paths)
# and is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

dry_run=0
if [ "${1:-}" = --dry-run ]; then
  dry_run=1
  shift
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 [--dry-run] PREFIX [BUILD_DIR]" >&2
  exit 2
fi
prefix=$(realpath -m "$1")
build=$(realpath -m "${2:-build}")
case $prefix in
  / | /usr)
    echo "$0: $prefix holds the Debian package's files; remove the package with" \
      "'apt remove piko2fennick' instead" >&2
    exit 1
    ;;
esac
[ -f "$build/cmake_install.cmake" ] || {
  echo "$0: $build is not a configured build folder (no cmake_install.cmake)" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The build's install script, with its manifest written here instead of into the build.
sed "s|\"$build/\${CMAKE_INSTALL_MANIFEST}\"|\"$work/\${CMAKE_INSTALL_MANIFEST}\"|" \
  "$build/cmake_install.cmake" >"$work/install.cmake"
if grep -qF "\"$build/\${CMAKE_INSTALL_MANIFEST}\"" "$work/install.cmake" ||
  ! grep -qF "\"$work/\${CMAKE_INSTALL_MANIFEST}\"" "$work/install.cmake"; then
  echo "$0: cannot read the install script of $build (made by another CMake?)" >&2
  exit 1
fi
DESTDIR=$work/stage cmake -DCMAKE_INSTALL_PREFIX="$prefix" -P "$work/install.cmake" \
  >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  echo "$0: could not list what $build installs" >&2
  exit 1
}
mapfile -t files < <(sed "s|^$work/stage||" "$work/install_manifest.txt" | grep .)

removed=0
kept=()
for f in "${files[@]}"; do
  case $f in "$prefix"/*) ;; *) continue ;; esac
  [ -e "$f" ] || [ -L "$f" ] || continue
  if command -v dpkg-query >/dev/null && dpkg-query -S "$f" >/dev/null 2>&1; then
    kept+=("$f")
    continue
  fi
  if [ "$dry_run" = 1 ]; then
    echo "$f"
  else
    rm -f "$f"
  fi
  removed=$((removed + 1))
done
# The folders that held the files, once empty, as the installation made them, up to the prefix's
# own: its top folders (bin, share) and share/man, which a system makes in /usr/local whether or
# not anything is installed, stay; so does any folder that dpkg says belongs to a package.
if [ "$dry_run" = 0 ]; then
  for f in "${files[@]}"; do
    case $f in "$prefix"/*/*) ;; *) continue ;; esac
    d=$(dirname "$f")
    while [ "$(dirname "$d")" != "$prefix" ] && [ "$d" != "$prefix/share/man" ]; do
      [ -d "$d" ] && [ -z "$(ls -A "$d")" ] || break
      if command -v dpkg-query >/dev/null && dpkg-query -S "$d" >/dev/null 2>&1; then break; fi
      rmdir "$d" 2>/dev/null || break
      d=$(dirname "$d")
    done
  done
fi

verb=removed
[ "$dry_run" = 0 ] || verb="would remove"
echo "$verb $removed file(s) of piko2fennick under $prefix"
if [ ${#kept[@]} -gt 0 ]; then
  echo "kept, as they belong to a Debian package:"
  printf '  %s\n' "${kept[@]}"
fi
