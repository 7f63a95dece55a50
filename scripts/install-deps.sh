#!/usr/bin/env bash
# Installs the Debian packages that the project's scripts need, for the uses asked for; installs
# only what is missing. The names are the same on Debian 12 and 13 (and on Ubuntu releases that
# have them). Uses sudo when not run as root; without a usable sudo it names the missing
# packages and the command that installs them, and fails. A release whose package sources lack
# some of them is named, with what it lacks, before anything is installed.
#
#   bash scripts/install-deps.sh --build           # the program alone (scripts/run-sample.sh)
#   bash scripts/install-deps.sh --test-suite      # the build and the ordinary test suite
#   bash scripts/install-deps.sh --sanitizers      # the sanitizer build and fuzzing
#   bash scripts/install-deps.sh                   # every use below but --release-check and
#                                                  # the --windows ones
#   bash scripts/install-deps.sh --release-check   # what scripts/check-release.sh uses
#   bash scripts/install-deps.sh --windows         # what scripts/build-windows.sh uses
#   bash scripts/install-deps.sh --windows-screenshot  # scripts/windows-screenshot.sh
# Options combine; each use of the list below is an option of its own (--window-tests, ...).
set -euo pipefail

# One line per use, the option's name first, then its packages (a line that begins with a
# space goes on with the use above):
#   build          the program alone: compiler, CMake, ICU, libarchive, Qt 6 Widgets and what the
#                  build links
#   tests          the test suite's libraries (GoogleTest; Google Benchmark, as the benchmarks
#                  are built with the tests), strace (which the fault tests fail calls with),
#                  and Python for the end-of-run lists
#   window-tests   the window on a virtual display under a window manager, with Japanese glyphs
#                  and the toolkit's Japanese texts, and read through the accessibility bus
#   archive-tests  the archivers that make the archive tests' fixtures, and zlib's headers for
#                  the archives the tests build byte by byte (their CRC-32)
#   package-tests  the Debian package and what it holds: manual pages, desktop entry, metadata,
#                  icons
#   sanitizers     AddressSanitizer builds and fuzzing (clang's runtime libraries of the
#                  release's default version)
#   bench          the benchmarks (the bench preset) and bench/run.sh's times and counts of
#                  system calls
#   release-check  scripts/check-release.sh
#   windows        scripts/build-windows.sh: the cross compilers (the posix flavour: the win32
#                  one lacks std::thread and std::mutex) and the one dependency Debian builds
#                  for Windows; the tools that build the other dependencies from their Debian
#                  sources (apt-get source unpacks them, Debian's icupkg cuts ICU's data,
#                  GoogleTest's source); the tests under Wine, in a Japanese locale generated
#                  without root; the Linux program that the Windows program is compared with
#                  (without the window) and the archivers that make the comparison's archives;
#                  icotool, which makes the Windows program's icon from the PNGs
#   windows-screenshot  scripts/windows-screenshot.sh: the Windows window under Wine on a
#                  virtual display, with Japanese glyphs, and the screenshot of it
uses='
build          build-essential cmake pkg-config libicu-dev libarchive-dev qt6-base-dev libxcb1-dev
tests          googletest libgtest-dev libgmock-dev libbenchmark-dev python3 strace
window-tests   xvfb xauth xdotool x11-utils openbox imagemagick fonts-noto-cjk
               qt6-translations-l10n at-spi2-core python3-pyatspi dbus
archive-tests  libarchive-tools jlha-utils 7zip zip zlib1g-dev
package-tests  dpkg-dev file desktop-file-utils fakeroot lintian appstream librsvg2-bin
               man-db groff-base locales hicolor-icon-theme
sanitizers     clang libclang-rt-dev llvm
bench          libbenchmark-dev time strace
release-check  debootstrap debian-archive-keyring git
windows        gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
               build-essential cmake make pkg-config dpkg-dev xz-utils icu-devtools googletest
               wine wine64 locales libicu-dev libarchive-dev libarchive-tools zip 7zip icoutils
windows-screenshot  xvfb xauth imagemagick fonts-noto-cjk
'
test_suite=(build tests window-tests archive-tests package-tests)
everything=("${test_suite[@]}" sanitizers bench)

use_names() { awk '/^[a-z]/ { print $1 }' <<<"$uses"; }
# The packages of the uses named, in the list's order.
packages_of() {
  awk -v wanted=" $* " '
    /^[a-z]/ { use = $1; $1 = "" }
    /^[a-z ]/ && index(wanted, " " use " ") { for (i = 1; i <= NF; i++) if ($i != "" && !seen[$i]++) print $i }' <<<"$uses"
}
usage() {
  echo "usage: $0 [--test-suite]$(awk '/^[a-z]/ { printf " [--%s]", $1 }' <<<"$uses")" >&2
  exit 2
}

chosen=()
for option; do
  case $option in
    --test-suite) chosen+=("${test_suite[@]}") ;;
    --*) use_names | grep -qxF -- "${option#--}" && chosen+=("${option#--}") || usage ;;
    *) usage ;;
  esac
done
[ ${#chosen[@]} -gt 0 ] || chosen=("${everything[@]}")
mapfile -t packages < <(packages_of "${chosen[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# shellcheck source=root.sh
case $0 in */*) source "${0%/*}/root.sh" ;; *) source ./root.sh ;; esac
if ! find_root; then
  cat >&2 <<EOF
$0: these Debian packages are missing: ${missing[*]}
Installing them needs root, but $no_root_reason. As root, run
  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}
and then this again.
EOF
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update

# apt-get would stop at the first name it does not know, with nothing but that name; this says
# which of them the release lacks, all at once. apt-cache policy shows a known package with its
# candidate, "(none)" when no source offers it, and an unknown one not at all.
offered=$(apt-cache policy "${missing[@]}" 2>/dev/null |
  awk '/^[^ ].*:$/ { name = substr($0, 1, length($0) - 1) }
       /^ +Candidate:/ && $2 != "(none)" { print name }')
lacking=()
for p in "${missing[@]}"; do
  grep -qxF -- "$p" <<<"$offered" || lacking+=("$p")
done
if [ ${#lacking[@]} -gt 0 ]; then
  release=$( (. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME") || echo "this system")
  cat >&2 <<EOF
$0: the package sources of $release do not offer: ${lacking[*]}
piko2fennick needs these Debian packages: ${packages[*]}
They are in Debian 12 (bookworm) and Debian 13 (trixie), section main. Add a release that has
them to the sources (/etc/apt/sources.list.d/), or install their equivalents, and run this again.
EOF
  exit 1
fi

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
