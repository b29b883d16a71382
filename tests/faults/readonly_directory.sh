#!/usr/bin/env bash
# A file named in a directory the user may not write: "Permission denied"
# with exit status 1, and what was written before keeps its bytes. Root
# ignores permissions, so as root the programs run as the nobody user.
set -u
bin_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"
mkdir "$work/locked"
chmod 555 "$work/locked"
as_user=()
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
failures=0

run() {  # program, answers...
  local program=$1; shift
  printf '%s\n' "$@" > "$work/input"
  (cd "$work" && "${as_user[@]}" "$bin_dir/$program" < input > screen 2>&1)
}
expect_denied() {  # what
  local status=$1 what=$2
  if [ "$status" != 1 ] || ! grep -q "^Permission denied in module " "$work/screen"; then
    echo "FAIL: $what: status $status"; tail -5 "$work/screen"; failures=$((failures + 1))
  fi
}

for program in rovak rovin; do
  # The echo file: nothing written before it.
  run "$program" 3 1 1 y 3 n locked/echo.dat
  expect_denied $? "$program echo file"
  # The results file, after an echo file that must keep its four lines.
  rm -f "$work/echo.dat"
  run "$program" 3 1 1 y 3 y 8 n echo.dat locked/res.dat 1 1 5 n
  expect_denied $? "$program results file"
  if [ "$(od -An -c "$work/echo.dat" | tr -d ' \n')" != '1\r\n1\r\n5\r\n' ]; then
    echo "FAIL: $program: echo file lost its content"; failures=$((failures + 1))
  fi
  rm -f "$work/echo.dat"
done
[ "$failures" = 0 ] && echo "read-only directory checks passed"
exit "$failures"
