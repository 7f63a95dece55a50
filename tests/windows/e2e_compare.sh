#!/usr/bin/env bash
# The Windows program under Wine beside the Linux program, on the same sources: every document
# byte for byte the same, the same exit status, the same lines on standard output and standard
# error (the Windows program ends its redirected lines with CR LF, which are taken as LF), for the
# bundled examples of both formats, for archives of them made here with the Debian archivers that
# are installed (tar, tar.gz, ZIP with UTF-8 and with code page 932 names, 7z, LZH), a folder name
# that code page 932 lacks, and a few failures. Last, the Windows program on a console (a
# pseudo-terminal, which Wine gives it as a console in code page 932) shows its Japanese line.
#
#   e2e_compare.sh LINUX_PROGRAM WINDOWS_PROGRAM WINE_STATE
#
# WINE_STATE is the build's folder for cmake/wine-run.sh. One line per case; the status is 1 when
# any case differs.
set -euo pipefail

[ $# -eq 3 ] || {
  echo "usage: $0 LINUX_PROGRAM WINDOWS_PROGRAM WINE_STATE" >&2
  exit 2
}
linux=$(realpath "$1")
windows=$(realpath "$2")
state=$(realpath -m "$3")
root=$(cd "$(dirname "$0")/../.." && pwd)
wine_run=$root/cmake/wine-run.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/piko-windows-e2e.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# The archivers and both programs see the same names; Wine takes UTF-8 Unix names.
export LC_ALL=C.UTF-8
failed=0
cases=0

tool() {  # the installed archiver of that name, or nothing
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then
      command -v "$name"
      return 0
    fi
  done
  return 1
}

# --- The sources ---

mkdir -p src/old src/new out archives
cp -R "$root/examples/old/." src/old/
cp -R "$root/examples/new/PIKO" src/new/
# A folder name that code page 932 lacks: written as "?" with a warning, by both.
mkdir -p src/lacking/PIKO/한국
cp "$root/examples/new/PIKO/Item.dat" src/lacking/PIKO/
printf 'ソウル\thttp://example.kr/\r\n' | iconv -f UTF-8 -t CP932 >src/lacking/PIKO/한국/Item.dat

# The same trees under their code page 932 names, as a Japanese Windows archiver stores them.
mkdir -p src-cp932
(cd src && find old new -print0) | while IFS= read -r -d '' path; do
  named=$(printf '%s' "$path" | iconv -f UTF-8 -t CP932)
  if [ -d "src/$path" ]; then mkdir -p "src-cp932/$named"; else cp "src/$path" "src-cp932/$named"; fi
done

kinds=()
bsdtar=$(tool bsdtar) && kinds+=(tar tgz)
zip=$(tool zip) && kinds+=(zip zip-cp932)
sevenzip=$(tool 7zz 7z) && kinds+=(7z)
lha=$(tool lha jlha) && kinds+=(lzh)
for kind in tar tgz zip zip-cp932 7z lzh; do
  [[ " ${kinds[*]} " == *" $kind "* ]] || echo "skipped: $kind archives (no archiver installed)"
done

# archive KIND FORMAT: archives/FORMAT.KIND from src/FORMAT (its CP932 copy for zip-cp932).
archive() {
  local kind=$1 format=$2 top from=src made=$work/archives/$2.$1
  top=$([ "$format" = old ] && echo old || echo PIKO)
  [ "$kind" = zip-cp932 ] && from=src-cp932
  (
    cd "$from/$format"
    [ "$format" = old ] && cd ..
    case $kind in
      tar) "$bsdtar" -cf "$made" "$top" ;;
      tgz) "$bsdtar" -czf "$made" "$top" ;;
      zip | zip-cp932) "$zip" -qr "$made" "$top" ;;
      7z) "$sevenzip" a -bso0 -bsp0 "$made" "$top" ;;
      # Java (jlha) keeps its performance counters in /tmp unless told not to.
      lzh) JAVA_TOOL_OPTIONS=-XX:-UsePerfData "$lha" a2yo7 "$made" "$top" >/dev/null 2>&1 ;;
    esac
  )
}
for kind in "${kinds[@]}"; do
  for format in old new; do archive "$kind" "$format"; done
done

# --- The runs ---

# run SIDE NAME ARGUMENT...: the program of that side, its status, standard output and error.
run() {
  local side=$1 name=$2 status=0
  shift 2
  if [ "$side" = linux ]; then
    "$linux" "$@" >"out/$name.$side.out" 2>"out/$name.$side.err" </dev/null || status=$?
  else
    "$wine_run" "$state" "$windows" "$@" >"out/$name.$side.out" 2>"out/$name.$side.err" \
      </dev/null || status=$?
    sed -i 's/\r$//' "out/$name.$side.out" "out/$name.$side.err"
  fi
  echo "$status" >"out/$name.$side.status"
}

# same LABEL FILE-A FILE-B: whether both are alike (or both missing); what differs goes to
# out/differences.
same() {
  if [ -e "$2" ] || [ -e "$3" ]; then
    cmp -s "$2" "$3" || {
      {
        echo "    $1 differ (Linux <, Windows >):"
        diff <(od -c "$2" 2>&1 | head -n 20) <(od -c "$3" 2>&1 | head -n 20) | sed 's/^/      /'
      } >>out/differences
      return 1
    }
  fi
}

# check NAME ARGUMENT...: both programs on the same arguments, "@DOC@" standing for each side's
# document out/NAME.SIDE.fk; statuses, documents and lines compared.
check() {
  local name=$1 ok=1 side
  shift
  for side in linux windows; do
    run "$side" "$name" "${@//@DOC@/out/$name.$side.fk}"
  done
  cases=$((cases + 1))
  : >out/differences
  same "exit statuses" "out/$name.linux.status" "out/$name.windows.status" || ok=0
  same "documents" "out/$name.linux.fk" "out/$name.windows.fk" || ok=0
  # The lines name the document the side wrote; the Windows one is named as the Linux one.
  sed -i "s|out/$name\.windows\.fk|out/$name.linux.fk|g" "out/$name.windows.out" \
    "out/$name.windows.err"
  same "standard output" "out/$name.linux.out" "out/$name.windows.out" || ok=0
  same "standard error" "out/$name.linux.err" "out/$name.windows.err" || ok=0
  if [ "$ok" -eq 1 ]; then
    echo "ok: $name (status $(cat "out/$name.linux.status"))"
  else
    echo "FAIL: $name: $*"
    head -n 60 out/differences
    failed=1
  fi
}

check version --version
check examples-old src/old/ブックマーク.pkr @DOC@
check examples-new src/new/PIKO @DOC@
check new-found-below src/new @DOC@
check lacking-cp932 src/lacking/PIKO @DOC@
check further-arguments-ignored src/new/PIKO @DOC@ more arguments
for kind in "${kinds[@]}"; do
  for format in old new; do check "$format-$kind" "archives/$format.$kind" @DOC@; done
done
if [[ " ${kinds[*]} " == *" zip "* ]]; then
  check new-zip-inside archives/new.zip/PIKO @DOC@
  check archive-inside-missing archives/new.zip/無い @DOC@
fi

# Failures: the status and the error lines, and no document.
check only-one-argument src/new/PIKO
check source-missing src/missing/PIKO @DOC@
check tree-file-missing src/old/無い.pkr @DOC@
check destination-folder-missing src/new/PIKO out/no/such/folder/x.fk
check destination-is-source src/new/PIKO src/new/PIKO/Item.dat

# The console: Wine gives a program on a pseudo-terminal a console of code page 932. Japanese that
# reached it as UTF-8 bytes would show garbled; the program gives it characters.
if command -v script >/dev/null 2>&1; then
  cases=$((cases + 1))
  script -qec "$(printf '%q ' "$wine_run" "$state" "$windows" src/new/PIKO out/console.fk)" \
    /dev/null </dev/null >out/console.tty 2>&1 || true
  shown=$(sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' out/console.tty)
  if grep -qxF "完了: エクスポートしました｡" <<<"$shown"; then
    echo "ok: console shows the completion in Japanese"
  else
    echo "FAIL: console: no completion line in Japanese; it showed:"
    sed 's/^/    /' <<<"$shown" | head -n 10
    failed=1
  fi
else
  echo "skipped: console (no script(1), util-linux)"
fi

echo "e2e_compare.sh: $cases cases, $([ "$failed" -eq 0 ] && echo "all the same" || echo "some differ")"
exit "$failed"
