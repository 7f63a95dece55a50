#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs to build, run, test and package; installs
# only what is missing. Uses sudo when not run as root; without a usable sudo it names the
# missing packages and the command that installs them, and fails.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libicu-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-translations-l10n libxcb1-dev
  xvfb xauth xdotool imagemagick fonts-noto-cjk openbox x11-utils
  dpkg-dev file desktop-file-utils
  lintian appstream librsvg2-bin man-db groff-base locales hicolor-icon-theme fakeroot
  time
  clang libclang-rt-14-dev llvm
  strace linux-perf valgrind
  dbus at-spi2-core python3-pyatspi
  libarchive-dev libarchive-tools jlha-utils 7zip zip
)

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
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
