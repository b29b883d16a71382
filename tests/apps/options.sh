#!/usr/bin/env bash
# The options of both programs as a user meets them: --help and --version (and
# -h, -V) on standard output with status 0, one spelling of the licence line
# in every program; any other argument one line on standard
# error, status 2 and nothing on the screen; rovak --clock fixing the time of
# day every pass reads, rounded as a clock reading is.
# usage: options.sh BIN_DIR
set -u
source "$(dirname "$0")/../../cmake/packages.sh"
need faketime
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# run PROGRAM ARGS...: stdout, stderr and status of a run with no input.
run() {
  "$bin/$1" "${@:2}" < /dev/null > out 2> err
  status=$?
}

for p in rovak rovin; do
  run $p --help
  [ $status = 0 ] || fail "$p --help: status $status"
  [ -s err ] && fail "$p --help wrote to standard error: $(cat err)"
  [ "$(head -1 out)" = "Usage: $p [OPTIONS]" ] || fail "$p --help begins: $(head -1 out)"
  for part in --help --version "--generator NAME" "--key K" printer.txt "${p^^}_HISTFILE" \
              XDG_STATE_HOME WORKBENCH_THREADS WORKBENCH_DRAWS "Exit status" 143 "man $p"; do
    grep -qF -- "$part" out || fail "$p --help does not mention $part"
  done
  if [ $p = rovak ]; then
    grep -qF -- '--clock HH:MM:SS[.cc]' out || fail "rovak --help lacks --clock"
    grep -qF -- 'same samples' out || fail "rovak --help does not say passes repeat"
  else
    grep -qF -- '--clock' out && fail "rovin --help offers --clock"
  fi
  awk 'length > 80 { exit 1 }' out || fail "$p --help has a line over 80 columns"
  cp out help.long
  run $p -h
  [ $status = 0 ] && cmp -s out help.long || fail "$p -h: status $status, not the --help text"

  run $p --version
  [ $status = 0 ] || fail "$p --version: status $status"
  [ "$(wc -l < out)" = 5 ] || fail "$p --version: $(wc -l < out) lines"
  sed -n 3p out | grep -q 'generators' || fail "$p --version names no generators: $(sed -n 3p out)"
  grep -q '^  philox .*Philox4x32-10' out || fail "$p --version does not name the long stream"
  grep -qE "^$p \(workbench\) [0-9]+\.[0-9]+\.[0-9]+\$" <(head -1 out) ||
    fail "$p --version first line: $(head -1 out)"
  sed -n 2p out | grep -q '^Licence GPL-3.0-or-later' || fail "$p --version licence line: $(sed -n 2p out)"
  sed -n 2p out > "licence.$p"
  cp out version.long
  run $p -V
  [ $status = 0 ] && cmp -s out version.long || fail "$p -V: status $status, not the --version text"

  # name|arguments (one a word)
  while IFS='|' read -r name arguments; do
    read -ra words <<< "$arguments"
    run $p "${words[@]}"
    [ $status = 2 ] || fail "$p $arguments: status $status"
    [ -s out ] && fail "$p $arguments showed something: $(head -c 200 out | cat -A)"
    [ "$(wc -l < err)" = 1 ] || fail "$p $arguments: $(wc -l < err) lines on standard error"
    grep -qF -- "$name" err || fail "$p $arguments: the line does not name $name: $(cat err)"
    grep -qF -- "--help" err || fail "$p $arguments: the line does not point to --help: $(cat err)"
  done <<EOF_CASES
--frobnicate|--frobnicate
-v|-v
answers.txt|answers.txt
--foo|--help --foo
--generator|--generator
--generator|--generator mt19937
--key|--key 5
--key|--generator philox --key
--key|--generator philox --key -1
--key|--generator philox --key 18446744073709551616
--key|--generator philox --key 0x10
EOF_CASES
done

# The companion shows the same licence line.
"$bin/wbstudy" --version > out 2> err
[ "$(sed -n 2p out)" = "$(cat licence.rovak)" ] || fail "wbstudy --version licence line: $(sed -n 2p out)"
cmp -s licence.rovak licence.rovin || fail "rovak and rovin show different licence lines"

run rovin --clock 12:00:00
[ $status = 2 ] && grep -qF -- "'--clock'" err || fail "rovin --clock: status $status, $(cat err)"
for arguments in "--clock" "--clock 25:00:00" "--clock 12:00" "--clock 12:00:00 --clock 12:00:01"; do
  read -ra words <<< "$arguments"
  run rovak "${words[@]}"
  [ $status = 2 ] && [ ! -s out ] && [ "$(wc -l < err)" = 1 ] && grep -qF -- --clock err ||
    fail "rovak $arguments: status $status, $(cat err)"
done

# Two uniform passes of five values each: with --clock both passes draw the
# same sample; the reading rounds as the clock's does.
answers='2\n5\n1\n1\nn\n0\ny\n2\n5\n1\n1\nn\n0\nn\n'
session() {  # name, rovak arguments...
  printf "$answers" | "$bin/rovak" "${@:2}" > "$1" 2> "$1.err"
  local s=$?
  [ $s = 0 ] || fail "rovak ${*:2}: status $s, $(cat "$1.err")"
  tr -d '\f' < "$1" | grep -E '^ ?-?[0-9]*\.[0-9]+ $' > "$1.values"
}
session end --clock 23:59:59.50
session midnight --clock 24:00:00
session before --clock 23:59:59.49
[ "$(wc -l < end.values)" = 10 ] || fail "expected 10 values, got $(wc -l < end.values)"
cmp -s <(head -5 end.values) <(tail -5 end.values) || fail "the two passes of one run differ under --clock"
cmp -s end midnight || fail "23:59:59.50 and 24:00:00 seed differently"
cmp -s end before && fail "23:59:59.49 seeds as 24:00:00"
# --clock is the reading of the system clock at that time of day.
# (faketime is preloaded ahead of a sanitizer runtime.)
printf "$answers" | ASAN_OPTIONS=verify_asan_link_order=0 faketime -f '2026-01-01 13:07:42' "$bin/rovak" > clock.system 2> /dev/null
session fixed --clock 13:07:42
cmp -s clock.system fixed || fail "rovak --clock 13:07:42 differs from the clock at 13:07:42"

exit $failed
