#!/usr/bin/env bash
# Installs the Debian packages the project's scripts need to build, run, test, package and
# benchmark it; installs only what is missing. The names are the same on Debian 12 and 13 (and
# on Ubuntu releases that have them). Uses sudo when not run as root; without a usable sudo it
# names the missing packages and the command that installs them, and fails. A release whose
# package sources lack some of them is named, with what it lacks, before anything is installed.
#
#   bash scripts/install-deps.sh                   # what scripts/run-sample.sh and scripts/test.sh use
#   bash scripts/install-deps.sh --release-check   # only what scripts/check-release.sh uses
#   bash scripts/install-deps.sh --windows         # only what scripts/build-windows.sh uses
set -euo pipefail

packages=(
  # Build
  build-essential cmake pkg-config
  libicu-dev libarchive-dev
  qt6-base-dev qt6-translations-l10n libxcb1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # The window on a virtual display, and its accessibility
  xvfb xauth xdotool imagemagick fonts-noto-cjk openbox x11-utils
  at-spi2-core python3-pyatspi dbus
  # Archive sources
  libarchive-tools jlha-utils 7zip zip
  # The package, its manual pages, desktop entry, metadata and icons
  dpkg-dev file desktop-file-utils fakeroot lintian appstream librsvg2-bin
  man-db groff-base locales hicolor-icon-theme
  # Sanitizers and fuzzing (clang's runtime libraries of the release's default version)
  clang libclang-rt-dev llvm
  # Benchmarks (times, and counts of system calls)
  time strace
)
case ${1:-} in
  "") ;;
  --release-check) packages=(debootstrap debian-archive-keyring git) ;;
  --windows)
    packages=(
      # The cross compilers (the posix flavour: the win32 one lacks std::thread and std::mutex),
      # and the one dependency Debian builds for Windows
      gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
      # The other dependencies from their Debian sources: apt-get source unpacks them, ICU's
      # cross build needs a build of its tools for this machine, GoogleTest's source
      build-essential cmake make pkg-config dpkg-dev xz-utils googletest
      # The tests under Wine, in a Japanese locale generated without root
      wine wine64 locales
    )
    ;;
  *)
    echo "usage: $0 [--release-check | --windows]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Why root cannot be had here, or nothing when sudo will do (without a question, or with one
# that a terminal can answer).
why_no_root() {
  if ! command -v sudo >/dev/null 2>&1; then
    echo "you are not root and sudo is not installed"
  elif ! sudo -n true 2>/dev/null && ! [ -t 0 ]; then
    echo "you are not root, and sudo asks for a password with no terminal to type it in"
  fi
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  reason=$(why_no_root)
  if [ -n "$reason" ]; then
    cat >&2 <<EOF
$0: these Debian packages are missing: ${missing[*]}
Installing them needs root, but $reason. As root, run
  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}
and then this again.
EOF
    exit 1
  fi
  as_root=(sudo)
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
