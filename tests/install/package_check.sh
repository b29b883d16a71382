#!/usr/bin/env bash
# `make package` as CPack runs it, into a folder of its own: the Debian
# package holds exactly the files of package_files.txt, depends on the
# libraries its programs link (dpkg-shlibdeps), passes lintian without an
# error, and its programs run once unpacked.
# usage: package_check.sh BUILD_DIR
set -u
source "$(dirname "$0")/../../cmake/packages.sh"
need lintian man
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cases=$here/../transcripts/cases
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

(cd "$build" && cpack -G DEB -B "$work/out") > "$work/log" 2>&1 ||
  { cat "$work/log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/out/workbench_*.deb 2>/dev/null)
[ "$(echo "$deb" | wc -w)" = 1 ] || { echo "FAIL: expected one workbench_*.deb, got: $deb"; exit 1; }

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { path = $6; sub(/^\.\//, "", path);
  if ($7 == "->") path = path " -> " $8; print path }' | sort > "$work/files"
diff <(sort "$here/package_files.txt") "$work/files" > "$work/diff" ||
  { fail "package files differ from package_files.txt:"; cat "$work/diff"; }

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libssl3; do
  grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = workbench ] || fail "package name $(dpkg-deb -f "$deb" Package)"
dpkg-deb -f "$deb" Description | grep -q 'robust' || fail "no description"

lintian --fail-on error --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1 ||
  { fail "lintian reports errors:"; cat "$work/lintian"; }
grep '^E:' "$work/lintian" && fail "lintian errors"

# Unpacked, the programs run a piped session and the page renders.
dpkg-deb -x "$deb" "$work/root"
for c in rovak-first-session rovin-first-session; do
  bash "$cases/../run_case.sh" "$work/root/usr/bin" "$cases/$c" || fail "packaged programs: $c differs"
done
out=$(man --warnings -l "$work/root/usr/share/man/man1/rovin.1.gz" 2>&1 > /dev/null)
[ -z "$out" ] || fail "the packaged page warns: $out"
exit $failed
