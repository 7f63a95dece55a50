#!/usr/bin/env bash
# Cross-builds the Windows program on Debian 12 or 13 and tests it under Wine.
#
#   bash scripts/build-windows.sh          # as root, or as a user with sudo
#
# Installs the Debian packages it needs (scripts/install-deps.sh --windows), then builds the
# dependencies that Debian has no MinGW build of (xz, bzip2, zstd, libarchive, ICU, GoogleTest)
# statically from the release's own source packages into build-windows/deps/, where a later run
# finds them and builds none again; then configures the project with cmake/mingw-w64.cmake in
# build-windows/, builds it and runs its tests through ctest under Wine. It leaves the program,
# build-windows/piko2fennick.exe, and its ZIP, build-windows/piko2fennick-VERSION-windows-x86_64.zip
# (the program, the licence and a short read-me in Japanese); last it runs the program under Wine
# beside the Linux build's program on the examples and on archives of them
# (tests/windows/e2e_compare.sh), which must give the same documents, statuses and lines.
#
# The sources are fetched with apt-get, by a user without root, and without a change to the
# system's apt configuration: a private configuration in a temporary folder lists the deb-src
# counterparts of the machine's own Debian sources.
#
# Environment: PIKO_WINDOWS_BUILD (the build folder, build-windows/ by default), JOBS (parallel
# jobs, all processors by default).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIKO_WINDOWS_BUILD:-$root/build-windows}
jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
deps=$build/deps
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
started=$SECONDS

# The tests, and some of the dependencies' configuration checks, run under a persistent
# wineserver of the build's own prefix (cmake/wine-run.sh); it ends with the script.
stop_wine() {
  if [ -d "$build/wine/prefix" ] && command -v wineserver >/dev/null 2>&1; then
    WINEPREFIX=$build/wine/prefix wineserver -k 2>/dev/null || true
  fi
}

bash "$root/scripts/install-deps.sh" --windows
mkdir -p "$deps/stamps" "$prefix"
trap stop_wine EXIT

# --- The sources ---

# The deb-src lines of the machine's own deb sources for its release (one-line .list files and
# deb822 .sources files alike), keeping their signed-by keyring; other vendors' repositories are
# left out by their suites.
source_lines() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      if [ -f "$f" ]; then sed -e 's/#.*//' "$f"; fi
    done | awk '$1 == "deb" { $1 = "deb-src"; print }'
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk '
        function flush(   n, m, i, j, u, s) {
          if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "") {
            n = split(uris, u, " "); m = split(suites, s, " ")
            for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
              print "deb-src" (signed != "" ? " [signed-by=" signed "]" : "") " " u[i] " " s[j] " " comps
          }
          types = uris = suites = comps = signed = enabled = ""
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ { next }  # a continued field: a key given inline, which no deb-src line can name
        {
          key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, ""); value = $0
          if (key == "types") types = value
          else if (key == "uris") uris = value
          else if (key == "suites") suites = value
          else if (key == "components") comps = value
          else if (key == "enabled") enabled = tolower(value)
          else if (key == "signed-by" && value ~ /^\//) signed = value
        }
        END { flush() }' "$f"
    done
  } | awk -v release="$codename" '{
      # The suite follows the address, which follows the options in brackets, if any.
      i = 2
      if ($2 ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) ~ ("^" release "(-updates|-security)?$")) print
    }' | sort -u
}

apt_dir=
apt_ready() {
  [ -n "$apt_dir" ] && return 0
  apt_dir=$(mktemp -d)
  trap 'rm -rf "$apt_dir"; stop_wine' EXIT
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
  source_lines >"$apt_dir/sources.list"
  if [ ! -s "$apt_dir/sources.list" ]; then
    echo "$0: no Debian package source of this release in /etc/apt/sources.list{,.d}" >&2
    exit 1
  fi
  {
    echo "Dir::Etc::sourcelist \"$apt_dir/sources.list\";"
    echo "Dir::Etc::sourceparts \"$apt_dir/parts\";"
    echo "Dir::State::lists \"$apt_dir/lists\";"
    echo "Dir::Cache \"$apt_dir/cache\";"
    # Root's apt hands downloads to the user _apt, who may not enter this private folder.
    [ "$(id -u)" -ne 0 ] || echo 'APT::Sandbox::User "root";'
  } >"$apt_dir/apt.conf"
  APT_CONFIG=$apt_dir/apt.conf apt-get update -qq
}

# Unpacks the source package into `folder` (its Debian patches applied): the newest version the
# sources offer, or an older one when a mirror lacks the newest one's files.
fetch_source() {
  local package=$1 folder=$2 version work
  work=$deps/fetch/$package
  rm -rf "$work" "$folder"
  mkdir -p "$work"
  for version in $(APT_CONFIG=$apt_dir/apt.conf apt-cache showsrc "$package" |
    awk -v p="$package" '/^Package:/ { ours = ($2 == p) } ours && /^Version:/ { print $2 }' |
    sort -u -r -V); do
    if (cd "$work" && APT_CONFIG=$apt_dir/apt.conf apt-get source -qq "$package=$version" \
      >/dev/null 2>"$work/log"); then
      mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$folder"
      rm -rf "$work"
      echo "$version"
      return 0
    fi
    echo "  $package $version: $(grep -m 1 '^E:' "$work/log" || tail -n 1 "$work/log")" >&2
    rm -rf "${work:?}"/*
  done
  echo "$0: no version of the source package $package could be fetched" >&2
  exit 1
}

# --- The dependencies ---

# Each is built once; its stamp names the source version and the recipe it was built with.
# Raising a recipe's number builds that dependency again.
declare -A recipe=([xz-utils]=2 [bzip2]=1 [libzstd]=1 [libarchive]=1 [icu]=2 [googletest]=1)

# Runs a build step with its output in LOG; on a failure shows the end of LOG and fails.
logged() {  # LOG command...
  local log=$1
  shift
  "$@" >>"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    echo "$0: failed: $* (the whole log: $log)" >&2
    return 1
  }
}

cmake_configure() {  # source-folder build-folder [cmake options...]
  local source=$1 binary=$2
  shift 2
  logged "$binary.log" cmake -S "$source" -B "$binary" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPIKO_WINDOWS_DEPS="$prefix" \
    -DPIKO_WINE_STATE="$build/wine" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@"
}

cmake_dep() {  # source-folder build-folder [cmake options...]
  cmake_configure "$@"
  logged "$2.log" cmake --build "$2" -j "$jobs"
  logged "$2.log" cmake --install "$2"
}

build_xz_utils() {  # source-folder
  local log=$1.log
  (cd "$1" && logged "$log" ./configure --host=$triple CC=$triple-gcc-posix \
    --prefix="$prefix" --enable-static --disable-shared --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo \
    --disable-lzma-links --disable-scripts --disable-doc --disable-nls)
  logged "$log" make -C "$1/src/liblzma" -j "$jobs"
  logged "$log" make -C "$1/src/liblzma" install
}

build_bzip2() {
  logged "$1.log" make -C "$1" -j "$jobs" libbz2.a CC=$triple-gcc-posix AR=$triple-ar \
    RANLIB=$triple-ranlib CFLAGS="-O2 -D_FILE_OFFSET_BITS=64"
  install -D -m 644 "$1/bzlib.h" "$prefix/include/bzlib.h"
  install -D -m 644 "$1/libbz2.a" "$prefix/lib/libbz2.a"
}

build_libzstd() {
  cmake_dep "$1/build/cmake" "$1-build" -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF \
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_CONTRIB=OFF \
    -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
}

# The formats the engine reads: zlib (Debian's MinGW build), xz and LZMA, bzip2, zstd. No
# encryption, no XML (xar), no command-line tools.
build_libarchive() {
  local options=(-DENABLE_ZLIB=ON -DENABLE_LZMA=ON -DENABLE_BZip2=ON -DENABLE_ZSTD=ON) off
  for off in OPENSSL MBEDTLS NETTLE LIBB2 LZ4 LZO LIBXML2 EXPAT PCREPOSIX PCRE2POSIX LIBGCC CNG \
    TAR CPIO CAT TEST ACL XATTR ICONV WERROR; do
    options+=("-DENABLE_$off=OFF")
  done
  # Debian's MinGW zlib comes as a DLL and as a static library; the static one.
  cmake_configure "$1" "$1-build" "${options[@]}" -DZLIB_LIBRARY=/usr/$triple/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/$triple/include -DPOSIX_REGEX_LIB=NONE
  # Its Windows build may make a DLL too, which nothing here links; the static library alone
  # (libarchive_static.a beside a DLL, libarchive.a without one), under the name that
  # FindLibArchive looks for.
  logged "$1-build.log" cmake --build "$1-build" -j "$jobs" --target archive_static
  local library=$1-build/libarchive/libarchive_static.a
  [ -f "$library" ] || library=$1-build/libarchive/libarchive.a
  install -D -m 644 "$library" "$prefix/lib/libarchive.a"
  install -m 644 "$1/libarchive/archive.h" "$1/libarchive/archive_entry.h" "$prefix/include/"
}

# ICU: only the common library and the data are needed (the engine converts and reads character
# properties; no collation, formatting or I/O), and of the data only what conversion to and from
# code page 932 loads: the alias table and the converter Microsoft's name stands for. No tool of
# ICU's is built: its cross build asks only for the configuration of a build for this machine
# (config/icucross.mk), the release's prebuilt data package is cut with Debian's own icupkg
# (icu-devtools, the same ICU version as the source), and what ICU's pkgdata would make of it, one
# object holding the package under the name the library looks for (icudtNN_dat), is assembled here.
icu_data_items=(cnvalias.icu ibm-943_P15A-2003.cnv)
build_icu() {
  local source=$1/source host=$1-host cross=$1-cross dat name
  mkdir -p "$host" "$cross/lib" "$1-data"
  (cd "$host" && logged "$host.log" "$source/configure" --disable-tests --disable-samples \
    --disable-extras --disable-icuio --disable-layoutex)
  logged "$host.log" make -C "$host" config/icucross.mk config/icucross.inc
  # The static libraries' users define U_STATIC_IMPLEMENTATION too (cmake/Portable.cmake).
  (cd "$cross" && logged "$cross.log" "$source/configure" --host=$triple \
    --with-cross-build="$host" --prefix="$prefix" --enable-static --disable-shared \
    --disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex \
    --disable-tools --with-data-packaging=static CC=$triple-gcc-posix CXX=$triple-g++-posix \
    CPPFLAGS="-DU_STATIC_IMPLEMENTATION")
  logged "$cross.log" make -C "$cross/common" -j "$jobs"
  logged "$cross.log" make -C "$cross/common" install
  # Its MinGW build names the static library as its MSVC build does (libsicuuc.a); FindICU looks
  # for that name with MSVC alone.
  mv "$prefix/lib/libsicuuc.a" "$prefix/lib/libicuuc.a"
  dat=$(find "$source/data/in" -maxdepth 1 -name 'icudt*l.dat' | head -n 1)
  icupkg --list "$dat" | grep -vxF -f <(printf '%s\n' "${icu_data_items[@]}") >"$1-removed.txt"
  logged "$1-data.log" icupkg --remove "$1-removed.txt" "$dat" "$1-data/${dat##*/}"
  name=${dat##*/}
  name=${name%l.dat}_dat
  printf '    .section .rdata,"dr"\n    .globl %s\n    .balign 16\n%s:\n    .incbin "%s"\n' \
    "$name" "$name" "$1-data/${dat##*/}" >"$1-data/data.S"
  logged "$1-data.log" $triple-gcc-posix -c "$1-data/data.S" -o "$1-data/$name.o"
  rm -f "$prefix/lib/libicudt.a"
  logged "$1-data.log" $triple-ar rcs "$prefix/lib/libicudt.a" "$1-data/$name.o"
}

build_googletest() {
  cmake_dep /usr/src/googletest "$1-build" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
}

dependency() {  # package
  local package=$1 stamp version source took=$SECONDS
  stamp=$deps/stamps/$package.${recipe[$package]}
  if [ -f "$stamp" ]; then
    echo "$package $(cat "$stamp"): built before"
    return 0
  fi
  source=$deps/src/$package
  # What a failed build left behind is never built on.
  rm -rf "$source" "$source"-*
  mkdir -p "$deps/src"
  if [ "$package" = googletest ]; then
    version=$(dpkg-query -W -f='${Version}' googletest)
  else
    apt_ready
    version=$(fetch_source "$package" "$source")
  fi
  # A failure ends the script here (set -e holds only outside a condition).
  echo "$package $version: building (logs: $deps/src/$package*.log)"
  "build_${package//-/_}" "$source"
  rm -rf "$deps/src/$package" "$deps/src/$package"-*
  rm -f "$deps/src/$package"*.log
  echo "$version" >"$stamp"
  echo "$package $version: built in $((SECONDS - took)) s"
}

for package in xz-utils bzip2 libzstd libarchive icu googletest; do
  dependency "$package"
done

# --- The project ---

took=$SECONDS
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPIKO_WINDOWS_DEPS="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >"$build/configure.log"
cmake --build "$build" -j "$jobs"
echo "build-windows.sh: the project built in $((SECONDS - took)) s"
# The prefix is made (about 10 s, much longer on a busy machine) before the tests start, so that
# no test's time runs while Wine makes it.
"$root/cmake/wine-run.sh" "$build/wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
took=$SECONDS
# Now and then a test's output stays open after the test has ended, held by the wineserver that
# Wine's loader started for it (programs starting together), and ctest waits for it until the
# test's timeout: such a test is run once more, a test that fails is not.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --repeat after-timeout:2
echo "build-windows.sh: its tests under Wine in $((SECONDS - took)) s"

program=$build/ui/piko2fennick.exe

# --- The program and its ZIP ---

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=piko2fennick-$version-windows-x86_64
cp "$program" "$build/piko2fennick.exe"
rm -rf "$build/package" "$build/$name.zip"
mkdir -p "$build/package/$name"
cp "$program" "$build/package/$name/"
# Text files as Windows keeps them: CR LF; the read-me in UTF-8 with a byte order mark, which
# every Notepad takes for UTF-8.
sed 's/$/\r/' "$root/LICENSE" >"$build/package/$name/LICENSE.txt"
{
  printf '\xEF\xBB\xBF'
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$root/data/windows/README-ja.txt"
} >"$build/package/$name/README-ja.txt"
(cd "$build/package" && cmake -E tar cf "../$name.zip" --format=zip "$name")
echo "build-windows.sh: $build/piko2fennick.exe and $build/$name.zip"

# --- The program under Wine beside the Linux program ---

# The Linux build: build/ of the default preset where it is configured (its program brought up
# to date), else the command line alone in the Windows build's folder, which needs no Qt.
took=$SECONDS
if [ -f "$root/build/CMakeCache.txt" ]; then
  linux_build=$root/build
else
  linux_build=$build/linux
  rm -f "$build/linux.log"
  logged "$build/linux.log" cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DPIKO_BUILD_GUI=OFF
fi
logged "$build/linux.log" cmake --build "$linux_build" -j "$jobs" --target piko2fennick
bash "$root/tests/windows/e2e_compare.sh" "$linux_build/ui/piko2fennick" "$program" "$build/wine"
echo "build-windows.sh: the end-to-end comparison in $((SECONDS - took)) s"
echo "build-windows.sh: done in $((SECONDS - started)) s"
