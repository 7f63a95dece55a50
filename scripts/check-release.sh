#!/usr/bin/env bash
# Tries the project as a new user of a Debian release would: makes a fresh minimal system of
# RELEASE with debootstrap from this machine's Debian mirror, clones the committed HEAD of this
# checkout into it, runs the README's two commands as root, then the test command as a new
# ordinary user without sudo, and removes the system again. One line per step, with its time;
# the steps' output goes to build-release/RELEASE/*.log (the tail of a failing one is shown).
#
#   bash scripts/check-release.sh RELEASE [--ordinary-only] [--windows]     (as root)
#     RELEASE           a Debian release's code name: bookworm (12), trixie (13)
#     --ordinary-only   the test command as `scripts/test.sh --ordinary-only` (no sanitizer
#                       build, no fuzzing), for a check that has to fit in CI's time
#     --windows         also the README's Windows command, `bash scripts/build-windows.sh`, as
#                       root: the dependencies cross-built from the release's own sources, the
#                       Windows program and its tests under Wine
#
# Settings (environment):
#   CHECK_RELEASE_DIR     where the system is made (default /var/tmp); it needs about 4 GB
#   CHECK_RELEASE_MIRROR  the Debian mirror (default: the first one in this machine's apt sources)
#   CHECK_RELEASE_KEEP=1  leave the system's folder in place (never anything mounted in it)
#
# Needs root (debootstrap and entering the system do); installs debootstrap, Debian's keyring
# and git when they are missing.
set -euo pipefail
# The whole script is read before any of it runs: a checkout changed during the check (it takes
# a quarter of an hour) does not change the script under the running one.
{
cd "$(dirname "$0")/.."
checkout=$(pwd)

usage() {
  echo "usage: $0 RELEASE [--ordinary-only] [--windows]   (RELEASE: bookworm, trixie, ...)" >&2
  exit 2
}
[ $# -ge 1 ] || usage
release=$1
shift
test_options=()
windows=0
for option; do
  case $option in
    --ordinary-only) test_options+=(--ordinary-only) ;;
    --windows) windows=1 ;;
    *) usage ;;
  esac
done
case $release in *[!a-z]* | "") usage ;; esac
source scripts/root.sh
if ! is_root; then
  echo "$0: making a system with debootstrap and entering it needs root; run this as root" >&2
  exit 1
fi

bash scripts/install-deps.sh --release-check >/dev/null

# In a mount namespace of its own where the machine allows one: whatever way this ends, no
# mount of the system outlives it.
if [ -z "${PIKO_CHECK_RELEASE_NAMESPACE:-}" ] && unshare --mount --propagation private true 2>/dev/null; then
  exec env PIKO_CHECK_RELEASE_NAMESPACE=1 unshare --mount --propagation private \
    bash "$checkout/scripts/check-release.sh" "$release" "${test_options[@]}" \
    $([ "$windows" -eq 0 ] || echo --windows)
fi

# The mirror of this machine's Debian sources (deb822 .sources files or one-line lists), for
# the release's own suites; security updates come from elsewhere and are left out.
mirror=${CHECK_RELEASE_MIRROR:-$(
  {
    awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }' \
      /etc/apt/sources.list.d/*.sources 2>/dev/null || true
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { print $i; break } }' \
      /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true
  } | grep -v -e security -e '^cdrom:' | grep -m1 '/debian/*$' || true
)}
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}
[ -f "/usr/share/debootstrap/scripts/$release" ] || {
  echo "$0: this machine's debootstrap does not know the release '$release'" >&2
  exit 1
}

# The checkout may be another user's (run through sudo): git is told that it, its repository and
# (for a worktree) the repository it shares are safe to read.
git=(git -c safe.directory="$checkout")
for d in $("${git[@]}" rev-parse --absolute-git-dir --path-format=absolute --git-common-dir); do
  git+=(-c safe.directory="$d")
done
head=$("${git[@]}" rev-parse --verify HEAD)
logs=$checkout/build-release/$release
rm -rf "$logs"
mkdir -p "$logs"
base=${CHECK_RELEASE_DIR:-/var/tmp}
mkdir -p "$base"
dir=$(mktemp -d "$base/piko2fennick-$release.XXXXXX")
root=$dir/root
user=piko
step_pid=

# The mounts under the system's folder, innermost first.
mounts_inside() {
  awk -v dir="$dir/" 'index($2, dir) == 1 { print $2 }' /proc/self/mounts | sort -r
}

# The running step ends, and everything still running inside the system, then every mount
# comes off; the folder goes only when nothing is mounted in it any more, and never across a
# file system.
cleanup() {
  local status=$? pid link m left
  trap - EXIT INT TERM HUP
  [ -z "$step_pid" ] || { kill -TERM -- "-$step_pid" && wait "$step_pid"; } 2>/dev/null || true
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    link=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
    case $link in "$root" | "$root"/*) kill -KILL "$pid" 2>/dev/null || true ;; esac
  done
  for m in $(mounts_inside); do
    umount "$m" 2>/dev/null || umount -l "$m" || true
  done
  left=$(mounts_inside)
  if [ -n "$left" ]; then
    echo "check-release $release: still mounted, $dir is left in place:" $left >&2
    status=1
  elif [ "${CHECK_RELEASE_KEEP:-0}" = 1 ]; then
    echo "check-release $release: the system is kept in $root"
  else
    rm -rf --one-file-system "$dir"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# step NAME LOG COMMAND...: runs the command with its output in LOG, and prints one line with
# the time it took; a failure shows the end of the log and stops here. The command runs as a
# job of its own (its own process group, so that an interruption can end all of it), where a
# failing line of a function stops that function.
set -m
step_number=0
step() {
  local name=$1 log=$logs/$2 start status=0 took
  shift 2
  step_number=$((step_number + 1))
  start=$(date +%s)
  (set -e; "$@") >"$log" 2>&1 </dev/null &
  step_pid=$!
  wait "$step_pid" || status=$?
  step_pid=
  took=$(($(date +%s) - start))
  took=$(printf '%dm%02ds' $((took / 60)) $((took % 60)))
  if [ "$status" -ne 0 ]; then
    echo "check-release $release: $step_number. $name: FAILED (status $status) after $took; the end of $log:"
    tail -n 60 "$log" | sed 's/^/    /'
    exit 1
  fi
  echo "check-release $release: $step_number. $name: ok, $took"
}

# As a new login of the account: its own environment, PATH and umask (su's session is a login's,
# with the release's pam_umask where it has one), no terminal; the first line of the log is the
# umask. It runs in namespaces of its own, where the system's root is the root (pivot_root, not
# chroot, so that the tests may make namespaces of their own as on an installed system) with its
# own /proc, and where nothing outlives it: when it ends, or is ended, so does every process
# started in there.
enter_system='
set -e
cd "$1"
mkdir -p .check-release-machine
pivot_root . .check-release-machine
exec chroot . /bin/sh -c "
  set -e
  umount -l /.check-release-machine
  rmdir /.check-release-machine
  mount -t proc proc /proc
  exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin su -l \"\$0\" -c \"\$1\"" "$2" "$3"
'
as() { # account command
  unshare --mount --pid --fork --kill-child --propagation private \
    bash -c "$enter_system" enter "$root" "$1" "umask; $2"
}

make_system() {
  debootstrap --variant=minbase "$release" "$root" "$mirror"
  # The release's updates too, as an installed system has them.
  printf 'deb %s %s main\ndeb %s %s-updates main\n' "$mirror" "$release" "$mirror" "$release" \
    >"$root/etc/apt/sources.list"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # Packages that bring a service (dbus) must not start it in here: it would outlive the check.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
}

# The system's root is a mount of its own, as an installed system's is (a test that makes a
# private mount namespace needs one). Its /dev is this machine's, but nothing mounted in it
# reaches the machine's (its own /dev/shm): the binds receive mounts and pass none back.
mount_system() {
  mount --bind "$root" "$root"
  mount --make-private "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --make-rslave "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount --make-rslave "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
}

# The committed HEAD, cloned as a user would clone the project, into a home folder.
clone_into() { # home owner
  local target=$root$1/piko2fennick
  git init -q "$target"
  # git hands the checkout to upload-pack without the -c settings; it is given them again.
  "${git[@]}" -C "$target" fetch -q --upload-pack="$(printf '%q ' "${git[@]}") upload-pack" \
    "$checkout" "$head"
  git -C "$target" checkout -q -b main FETCH_HEAD
  chroot "$root" chown -R "$2:" "$1/piko2fennick"
}

add_user() {
  chroot "$root" useradd --create-home --shell /bin/bash "$user"
  clone_into "/home/$user" "$user"
}

test_command="bash scripts/test.sh${test_options[*]:+ ${test_options[*]}}"
step "debootstrap --variant=minbase $release from $mirror" debootstrap.log make_system
mount_system
step "clone ${head:0:12} for root" clone-root.log clone_into /root root
step "as root: bash scripts/run-sample.sh" root-run-sample.log \
  as root "cd ~/piko2fennick && bash scripts/run-sample.sh"
step "as root: $test_command" root-test.log as root "cd ~/piko2fennick && $test_command"
if [ "$windows" -eq 1 ]; then
  step "as root: bash scripts/build-windows.sh" root-windows.log \
    as root "cd ~/piko2fennick && bash scripts/build-windows.sh"
fi
sed -n '/test(s) skipped:$/,$p; /^No test was skipped/p' "$logs/root-test.log" | sed 's/^/    /'
step "add the user $user (no sudo) and clone for it" user.log add_user
step "as $user: $test_command" user-test.log as "$user" "cd ~/piko2fennick && $test_command"
sed -n '/test(s) skipped:$/,$p; /^No test was skipped/p' "$logs/user-test.log" | sed 's/^/    /'
echo "check-release $release: the README's commands passed as root and as $user (logs: $logs)"
exit
}
