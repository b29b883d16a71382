#!/usr/bin/env bash
# wbstudy report and verify on real studies: report_cases.sh BIN_DIR CASE
# runs one case in a fresh directory. The report is opened in headless
# Chromium (check_report.py).
set -u
source "$(dirname "$0")/../../cmake/packages.sh"
bin=$(cd "$1" && pwd)
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
examples="$here/../../study/examples"
wbstudy="$bin/wbstudy"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# verify's scratch folders (and the browser's profile) land here.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"

# fail, ws (wbstudy with its output in out.txt and err.txt), expect_status, expect_in.
. "$here/../study/study_helpers.sh"

# check_page REPORT CSV BOXES ZIPS [more check_report.py options]
check_page() {
  python3 "$here/check_report.py" "$1" --csv "$2" --boxes "$3" --zips "$4" "${@:5}" ||
    fail "the report $1 in the browser"
}

# The planned seed of condition $2 of study $1 (its last column in conditions.csv).
seed_of() { sed -n "$(($2 + 1))s/.*,\([^,]*\)\r\?$/\1/p" "$1/conditions.csv" | tr -d '\r'; }

# One digit of line $2 of file $1 changed (a 3 becomes a 4, any other digit a 3).
change_digit() {
  python3 - "$1" "$2" <<'P'
import re, sys
path, number = sys.argv[1], int(sys.argv[2])
lines = open(path, "rb").read().split(b"\n")
line = lines[number - 1]
at = re.search(rb"[0-9]", line).start()
lines[number - 1] = line[:at] + (b"4" if line[at:at + 1] == b"3" else b"3") + line[at + 1:]
open(path, "wb").write(b"\n".join(lines))
P
}

case "$case_name" in
readme_study)
  # The README's study: N = 10, 40 under the Gaussian and the slash.
  need parallel; need python3; need chromium
  ws grid "$examples/location.txt" N=10,40 dist=3,8 --draws 24000 -o slash
  expect_status 0 "grid"
  ws run slash -j 2
  expect_status 0 "run"
  set -- --true 0 --reference mean
  ws summary slash "$@" --csv long.csv --long
  expect_status 0 "summary"
  ws report slash "$@" -o report.html
  expect_status 0 "report"
  expect_in err.txt "wrote report.html"
  check_page report.html long.csv 4 0 --screenshot shot.png
  # The record: the commands, and every file of every condition as recorded.
  expect_in report.html "wbstudy grid $examples/location.txt N=10,40 dist=3,8 --draws 24000 -o slash"
  expect_in report.html "wbstudy report slash --true 0 --reference mean -o report.html"
  [ "$(grep -o 'all 6 as recorded' report.html | wc -l)" = 4 ] || fail "the runs' files"

  # verify: the untouched study repeats whatever the thread count.
  WORKBENCH_THREADS=1 ws verify slash
  expect_status 0 "verify with one thread"
  expect_in out.txt "every file of the 4 conditions verified is as recorded (SHA-256)"
  expect_in out.txt "c003 (N=40, dist=3, seed=$(seed_of slash 3)): 6 files as recorded"
  WORKBENCH_THREADS=7 ws verify slash --sample 2 -j 2
  expect_status 0 "verify a sample with seven threads"
  expect_in out.txt "every file of the 2 conditions verified is as recorded"
  [ -z "$(ls "$TMPDIR")" ] || fail "verify left $(ls "$TMPDIR")"
  # One digit of one results file changed: named, with its line.
  change_digit slash/c003/results.txt 10
  ws verify slash --conditions c003,1
  expect_status 1 "verify of a changed results file"
  expect_in out.txt "c001 (N=10, dist=3, seed=$(seed_of slash 1)): 6 files as recorded"
  expect_in err.txt "c003 (N=40, dist=3, seed=$(seed_of slash 3)): results.txt: the study's is not the file recorded when the condition ran (SHA-256); the rerun makes the recorded one again, which differs from it first at line 10: the study's has '"
  expect_in err.txt "1 of 2 conditions verified differ from their record; the rerun's files are kept in"
  grep -c "results.txt" err.txt | grep -qx 1 || fail "another file named"
  kept=$(sed -n 's/.*are kept in //p' err.txt)
  [ -f "$kept/c003/results.txt" ] || fail "the rerun's files are not where it says"
  rm -rf "$kept"
  ws report slash "$@" -o changed.html
  expect_in changed.html "1 of 6 not as recorded"
  ;;

intervals_study)
  # 2 x 2 x 3: the Gaussian and the slash, two critical values, N = 10,
  # 20, 40, with both intervals, the t test and the model SE: a nested loop
  # plot, zip plots and box plots of eight statistics.
  need parallel; need python3; need chromium
  ws grid "$examples/intervals.txt" dist=3,8 tq=1.96,2.576 N=10,20,40 --draws 120000 -o ci
  expect_status 0 "grid"
  ws run ci -j 4
  expect_status 0 "run"
  set -- --true 0 --reference mean --interval ci=lo:hi --interval robust=rlo:rhi --test 't={tq}' \
    --model-se 'mean=sd/sqrt({N})'
  ws summary ci "$@" --csv long.csv --long
  expect_status 0 "summary"
  ws report ci "$@" -o report.html
  expect_status 0 "report"
  check_page report.html long.csv 12 2
  expect_in report.html "nested loop plot"
  ws report ci "$@" --against tq --box mean,median -o against.html
  expect_status 0 "report against tq, two box statistics"
  grep -q "mean against tq" against.html || grep -q "over the conditions" against.html ||
    fail "the chosen factor"
  check_page against.html long.csv 12 2
  ws report ci "$@" --against mu -o bad.html
  expect_status 1 "an unknown factor"
  expect_in err.txt "--against mu: the summary has no factor mu (its factors: dist, tq, N)"
  [ -e bad.html ] && fail "a refused report left a file"
  WORKBENCH_THREADS=3 ws verify ci --conditions 7,12 -j 2
  expect_status 0 "verify"
  expect_in out.txt "every file of the 2 conditions verified is as recorded"
  ;;

hostile_names)
  # Labels, factor values and a folder name full of markup and quotes
  # reach the page as text, never as markup; a byte that is not UTF-8
  # becomes U+FFFD.
  need parallel; need python3; need chromium
  cat >odd.txt <<'T'
# labels: <b>mean</b>, "med" & 'ian'
# note: {note}
2
{seed}
5
20
{dist}
y
1
y
6
y
8
n
results.txt
2
1
2
n
T
  dir='odd <dir> & "x"'
  ws grid odd.txt dist=3 note='<script>alert(1)</script>,a&b'"$(printf '\377')" --draws 200 -o "$dir"
  expect_status 0 "grid"
  ws run "$dir"
  expect_status 0 "run"
  ws summary "$dir" --true 0 --csv long.csv --long
  ws report "$dir" --true 0 --box '"med" & '"'ian'" -o report.html
  expect_status 0 "report"
  check_page report.html long.csv 2 0 --contains '<script>alert(1)</script>' \
    --contains '<b>mean</b>' --contains "\"med\" & 'ian'" --contains 'odd <dir> & "x"'
  ;;

verify_errors)
  need parallel
  ws grid "$examples/location.txt" N=10 dist=3,8 --draws 24000 -o s
  ws run s
  expect_status 0 "run"
  # A program that writes one more screen line: the rerun differs there.
  printf '#!/bin/sh\necho hello\nexec %s/rovin "$@"\n' "$bin" >chatty
  chmod +x chatty
  ws verify s --conditions 2 --program ./chatty
  expect_status 1 "a program that differs"
  expect_in err.txt "c002 (N=10, dist=8, seed=$(seed_of s 2)): screen.txt: the rerun's differs from the record (SHA-256), first at line 1: the study's has '"
  expect_in err.txt "the rerun's 'hello'"
  rm -rf "$(sed -n 's/.*are kept in //p' err.txt)"
  ws verify s --conditions c009
  expect_status 1 "an unknown condition"
  expect_in err.txt "has no condition 'c009'"
  ws verify s --sample 3
  expect_status 1 "a sample larger than the study"
  expect_in err.txt "--sample 3: the study has 2 conditions"
  ws verify s --sample 1 --conditions 1
  expect_status 2 "a sample and a list"
  # A condition run before its files were recorded.
  rm s/c001/sha256sums.txt
  ws verify s
  expect_status 1 "an unrecorded condition"
  expect_in err.txt "c001 (N=10, dist=3, seed=$(seed_of s 1)): no record of its files"
  expect_in out.txt "c002 (N=10, dist=8, seed=$(seed_of s 2)): 6 files as recorded"
  ws verify nowhere
  expect_status 1 "no study"
  ws report s
  expect_status 2 "report without -o"
  ;;

*)
  fail "no case $case_name"
  ;;
esac
echo "ok: $case_name"
