#!/usr/bin/env bash
# `make install` as CMake runs it, staged under a DESTDIR: exactly the files
# of installed_files.txt under the prefix, an installed program that runs a
# piped session, man pages that render, and an uninstall that removes all.
# usage: install_check.sh BUILD_DIR [--make]
# With --make it runs the top-level `make install DESTDIR=...` and `make
# uninstall` (default prefix /usr/local) instead of CMake's own commands.
set -u
source "$(dirname "$0")/../../cmake/packages.sh"
need man
build=$(cd "$1" && pwd)
via_make=0
[ "${2:-}" = --make ] && via_make=1
here=$(cd "$(dirname "$0")" && pwd)
cases=$here/../transcripts/cases
work=$(mktemp -d)
# An install writes the build's manifest; a real install's is kept.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$work/manifest.saved"
restore() {
  if [ -f "$work/manifest.saved" ]; then cp -p "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

stage=$work/stage
if [ $via_make = 1 ]; then
  prefix=/usr/local
  make -C "$here/../.." install BUILD="$build" DESTDIR="$stage" > "$work/log" 2>&1
else
  prefix=/opt/workbench-test
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" > "$work/log" 2>&1
fi || { cat "$work/log"; fail "the install failed"; exit 1; }

root=$stage$prefix
listing() {  # every file and link under $1, links with their target
  (cd "$1" && find . -type f -printf '%P\n' -o -type l -printf '%P -> %l\n' | sort)
}
diff <(sort "$here/installed_files.txt") <(listing "$root") > "$work/diff" ||
  { fail "installed files differ from installed_files.txt:"; cat "$work/diff"; }
outside=$(cd "$stage" && find . \( -type f -o -type l \) ! -path ".$prefix/*")
[ -z "$outside" ] || fail "files outside the prefix: $outside"
for p in rovak rovin wbstudy; do
  [ -x "$root/bin/$p" ] || fail "$p is not executable"
done

# The installed programs run a whole piped session, byte for byte.
for c in rovak-first-session rovin-first-session; do
  bash "$cases/../run_case.sh" "$root/bin" "$cases/$c" || fail "installed programs: $c differs"
done
"$root/bin/rovak" --version | grep -q '^rovak (workbench) ' || fail "installed rovak --version"

for page in rovak rovin wbstudy; do
  out=$(man --warnings -l "$root/share/man/man1/$page.1.gz" 2>&1 > /dev/null)
  [ -z "$out" ] || fail "man $page warns: $out"
done
MANPATH=$root/share/man man -w rovin > /dev/null 2>&1 || fail "man does not find the installed rovin"

# make uninstall: the manifest of this install, then nothing of it is left.
if [ $via_make = 1 ]; then
  make -C "$here/../.." uninstall BUILD="$build" DESTDIR="$stage" > "$work/log" 2>&1
else
  DESTDIR=$stage cmake --build "$build" --target uninstall > "$work/log" 2>&1
fi || { cat "$work/log"; fail "uninstall failed"; }
left=$(find "$stage" \( -type f -o -type l \))
[ -z "$left" ] || fail "left after uninstall: $left"
[ -d "$root/share/doc/workbench" ] && fail "the doc folder is left after uninstall"
exit $failed
