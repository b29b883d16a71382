#!/usr/bin/env bash
# wbstudy driving the real programs: study_cases.sh BIN_DIR CASE runs one
# case in a fresh directory.
set -u
source "$(dirname "$0")/../../cmake/packages.sh"
bin=$(cd "$1" && pwd)
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
wbstudy="$bin/wbstudy"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }
# Runs wbstudy, keeping its output in out.txt and err.txt; the status in $status.
ws() { "$wbstudy" "$@" >out.txt 2>err.txt; status=$?; }
expect_status() { [ "$status" = "$1" ] || { cat out.txt err.txt; fail "status $status, expected $1: $2"; }; }
expect_in() { grep -qF -- "$2" "$1" || { cat "$1"; fail "$1 lacks: $2"; }; }

# The 2 x 2 grid: N = 10, 40; Gaussian (3) and slash (8); M = 200; mean,
# median, biweight; the slash draws 3 uniforms a value: 3 x 40 x 200 = 24000.
write_template() {
  cat >template.txt <<'T'
# labels: mean, median, biweight
# The source answer 2, then the seed question of the first pass.
2
{seed}
{N}
200
{dist}
# Options: samples not shown, results not shown, results to a file.
y
1
y
6
y
8
n
results.txt
3
1
2
6
n
T
}

make_study() {  # make_study DIR: the 2 x 2 grid, planned and written
  write_template
  ws grid template.txt N=10,40 dist=3,8 --draws 24000 -o "$1"
  expect_status 0 "grid $1"
}

fingerprint() {  # every file of a study with its checksum and modification time
  (cd "$1" && find . -type f -printf '%P %T@ ' -exec md5sum {} \; | sort)
}

case "$case_name" in
run_summary)
  need parallel; need python3
  make_study study
  ws run study -j 2
  expect_status 0 "run"
  expect_in out.txt "all 4 conditions complete"
  ws summary study --true 0 --reference mean --csv summary.csv
  expect_status 0 "summary"
  cp out.txt table.txt
  expect_in err.txt "wrote summary.csv"
  grep -q wrote table.txt && fail "the table holds more than the table"
  expect_in table.txt "c002       10  slash          mean"
  python3 "$here/check_summary.py" study --table table.txt --wide summary.csv --true 0 --reference mean ||
    fail "independent check"
  # The wide table: one line per condition and statistic, the earlier
  # columns first.
  ws summary study --true 0 --reference mean --wide
  grep -Eq '^c001 +10 +Gaussian\(0,1\) +biweight +200 +0 +0.02693 \(0.024\) +0.02693 \(0.024\) +0.3394 \(0.01701\) +0.1154 \(0.009376\) +0.8448 \(0.05652\) ' out.txt ||
    { cat out.txt; fail "the wide table's first columns"; }
  # Seeds make the study repeat number for number.
  make_study again
  ws run again -j 2
  for c in c001 c002 c003 c004; do
    cmp -s "study/$c/results.txt" "again/$c/results.txt" || fail "$c does not repeat"
  done
  ;;

measures)
  # Codes 1, 2, 11, 19, 21, 22, 23, 24 at N = 20 under the Gaussian and the
  # slash, M = 1000 (the example template): every measure against a
  # computation of its own.
  need parallel; need python3
  cp "$here/../../study/examples/intervals.txt" measures.txt
  ws grid measures.txt N=20 dist=3,8 tq=2.093 --draws 60000 -o study
  ws run study -j 2
  expect_status 0 "run"
  set -- --true 0 --reference mean --interval ci=lo:hi --interval robust=rlo:rhi --test 't={tq}' \
    --model-se 'mean=sd/sqrt({N})'
  ws summary study "$@" --true 'mean={mu}'
  expect_status 1 "a factor the study lacks"
  expect_in err.txt "--true mean={mu}: the study has no factor mu (its factors: N, dist, tq, seed)"
  ws summary study "$@" --csv long.csv --long
  expect_status 0 "summary"
  cp out.txt table.txt
  ws summary study "$@" --csv wide.csv
  cmp -s out.txt table.txt || fail "the table depends on the CSV's form"
  python3 "$here/check_summary.py" study --long long.csv --table table.txt --wide wide.csv "$@" ||
    fail "independent check"
  expect_in table.txt "! heavy tails"
  expect_in table.txt "c002 20 slash 2.093 mean: kurtosis"
  ;;

heavy_tails)
  # 40 replicates under the slash: the reported (jackknife) MCSE of the
  # empirical SE, the MSE and the relative efficiency against the spread
  # of those figures over the replicates.
  need parallel; need python3
  sed '1i # replicate {rep}' "$here/../../study/examples/intervals.txt" >replicates.txt
  ws grid replicates.txt N=20 dist=8 tq=2.093 rep="$(seq -s, 1 40)" --draws 60000 -o slash
  ws run slash -j 4
  expect_status 0 "run"
  ws summary slash --true 0 --reference median --csv long.csv --long
  expect_status 0 "summary"
  expect_in out.txt "! heavy tails"
  python3 - long.csv <<'P' || fail "the MCSEs under heavy tails"
import collections, csv, statistics, sys
figures = collections.defaultdict(list)
for row in csv.DictReader(open(sys.argv[1], newline="")):
    if row["measure"] in ("emp_se", "mse", "rel_eff") and row["mcse"]:
        figures[row["statistic"], row["measure"]].append(
            (float(row["estimate"]), float(row["mcse"]), bool(row["warning"])))
failures = []
for (statistic, measure), rows in sorted(figures.items()):
    if statistic == "median" and measure == "rel_eff":
        continue  # the reference against itself
    spread = statistics.stdev(e for e, _, _ in rows)
    ratio = spread / statistics.fmean(m for _, m, _ in rows)
    warned = sum(w for _, _, w in rows)
    print(f"{statistic:7} {measure:8} spread / mean MCSE {ratio:5.2f}, warned in {warned} of {len(rows)}")
    # Finite-variance estimates: the jackknife tracks the spread. The mean,
    # the SD and the standard interval's ends have none under the slash:
    # there the warning must stand in every replicate.
    if statistic in ("median", "t", "rlo", "rhi") and not 0.5 <= ratio <= 2:
        failures.append(f"{statistic} {measure}: {ratio:.2f}")
    if statistic in ("mean", "sd", "lo", "hi") and warned < len(rows):
        failures.append(f"{statistic} {measure}: warned in {warned} of {len(rows)}")
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
P
  ;;

resume)
  need parallel
  make_study study
  ws run study -j 2
  expect_status 0 "first run"
  cp study/c002/results.txt whole.txt
  head -c 1000 whole.txt >study/c002/results.txt
  before=$(fingerprint study | grep -v '^c002/')
  ws summary study --wide
  expect_status 1 "summary of a cut-short file"
  expect_in err.txt "c002 (N=10, dist=8, seed=16384): the results file study/c002/results.txt is cut short"
  [ "$(grep -c '^c00[134] ' out.txt)" = 9 ] || fail "the other conditions' rows are not all shown"
  ws run study -j 2 --sshlogin :
  expect_status 0 "resumed run"
  expect_in out.txt "4 conditions: 3 complete, 1 to run"
  [ "$(grep -c ': done' out.txt)" = 1 ] || fail "more than c002 ran: $(cat out.txt)"
  cmp -s whole.txt study/c002/results.txt || fail "c002 was not run again in full"
  [ "$before" = "$(fingerprint study | grep -v '^c002/')" ] || fail "another condition's files changed"
  ws run study
  expect_in out.txt "4 complete, 0 to run"
  ;;

sbatch)
  need parallel
  make_study study
  ws run study --slurm
  expect_status 0 "run --slurm"
  expect_in study/study.sbatch "#SBATCH --array=1-4"
  SLURM_ARRAY_TASK_ID= bash study/study.sbatch >/dev/null 2>task.err && fail "ran without a task id"
  expect_in task.err "submit it with sbatch"
  for task in 1 2 3 4; do
    SLURM_ARRAY_TASK_ID=$task bash study/study.sbatch >task.out 2>&1 || { cat task.out; fail "task $task"; }
    expect_in task.out "c00$task ("
  done
  make_study byparallel
  ws run byparallel -j 2
  for c in c001 c002 c003 c004; do
    cmp -s "study/$c/results.txt" "byparallel/$c/results.txt" || fail "task of $c differs from its run by parallel"
    [ "$(cat study/$c/status)" = 0 ] || fail "$c status"
  done
  SLURM_ARRAY_TASK_ID=2 bash study/study.sbatch >task.out 2>&1
  expect_in task.out "complete, not run again"
  ;;

plot)
  need parallel; need gnuplot; need python3
  make_study study
  ws run study -j 2
  ws plot study -o boxes.svg
  expect_status 0 "plot"
  ws plot study -o hist.svg --kind hist
  expect_status 0 "plot --kind hist"
  python3 - boxes.svg hist.svg <<'P' || fail "the pictures"
import collections, re, sys, xml.etree.ElementTree as ET
svg = "{http://www.w3.org/2000/svg}"
def elements(path):  # plot elements per panel: gnuplot_plot_<n><panel letter>
    panels = collections.defaultdict(list)
    for g in ET.parse(path).getroot().iter(svg + "g"):
        m = re.fullmatch(r"gnuplot_plot_(\d+)([a-z]+)", g.get("id") or "")
        if m:
            panels[m.group(2)].append([p.get("d") for p in g.iter(svg + "path")])
    return panels
boxes = elements(sys.argv[1])
assert len(boxes) == 4, f"{len(boxes)} panels"
for panel, groups in boxes.items():
    closed = [g for g in groups if any(d.rstrip().endswith("Z") for d in g)]
    assert len(closed) == 3, f"panel {panel}: {len(closed)} boxes"
text = open(sys.argv[1]).read()
for title in ("c001: N=10, dist=3", "c004: N=40, dist=8", "biweight"):
    assert title in text, title
assert len(elements(sys.argv[2])) == 4
P
  need xmllint
  xmllint --noout boxes.svg hist.svg || fail "xmllint"
  ws plot study --terminal
  expect_status 0 "plot --terminal"
  expect_in out.txt "c003: N=40, dist=3"
  expect_in out.txt "median"
  ws plot study -o boxes.pdf
  expect_status 1 "a .pdf picture"
  ;;

bad_input)
  need parallel
  write_template
  ws grid template.txt N=10,40 --draws 24000 -o nodist
  expect_status 1 "a placeholder without values"
  expect_in err.txt "template.txt: the placeholder {dist} has no values: give dist=v1,v2,..."
  [ -e nodist ] && fail "a refused grid left a folder"
  ws grid template.txt N= dist=3 --draws 24000 -o empty
  expect_status 1 "an empty value list"
  expect_in err.txt "the value list of N is empty"
  ws grid template.txt N=10,40 dist=3,8 --draws 5000000 -o toolong
  expect_status 1 "streams that cannot fit"
  expect_in err.txt "at most 3 such conditions do"
  ws grid template.txt N=10,40 dist=3,8 -o nodraws
  expect_status 1 "{seed} without --draws"
  expect_in err.txt "needs --draws D"

  make_study study
  before=$(fingerprint study)
  ws grid template.txt N=10 dist=3 --draws 24000 -o study
  expect_status 1 "a grid over a study"
  expect_in err.txt "is never written over another"
  [ "$before" = "$(fingerprint study)" ] || fail "the study was touched"

  # Conditions that fail: a results file in a missing folder (a fatal error
  # report) and answers that run out (y to "continue" starts another pass).
  cat >failing.txt <<'T'
# labels: mean
2
{seed}
10
20
3
y
1
y
6
y
8
n
{out}
1
1
{again}
T
  ws grid failing.txt out=results.txt,missing/results.txt again=n,y --draws 600 -o failing
  expect_status 0 "grid of failing conditions"
  expect_in err.txt "warning: no answer of c003 (out=missing/results.txt, again=n, seed=-32768) and 1 more is the results file name results.txt"
  ws run failing -j 2
  expect_status 1 "failing conditions"
  expect_in err.txt "c002 (out=results.txt, again=y, seed=16384): the answers in"
  expect_in err.txt "failing/c002/answers.txt ran out before rovin ended (end of input, status 2)"
  expect_in err.txt "c003 (out=missing/results.txt, again=n, seed=-32768): rovin ended with a fatal error report (status 1): Path not found in module ROVIN"
  expect_in err.txt "its screen is"
  expect_in err.txt "3 of 4 conditions did not complete: c002 c003 c004"
  expect_in out.txt "c001 (out=results.txt, again=n, seed=0): done"
  kept=$(fingerprint failing | grep '^c001/')
  ws run failing
  expect_status 1 "failing conditions again"
  expect_in out.txt "3 to run"
  [ "$kept" = "$(fingerprint failing | grep '^c001/')" ] || fail "c001 was touched"
  ws summary failing
  expect_status 1 "summary with missing results"
  expect_in err.txt "c003 (out=missing/results.txt, again=n, seed=-32768): the results file failing/c003/results.txt is missing"
  expect_in out.txt "c001"
  expect_in out.txt "c002"

  # Labels that name more statistics than the results file holds.
  sed 's/^# labels: mean$/# labels: mean, median/' failing.txt >twolabels.txt
  ws grid twolabels.txt out=results.txt again=n --draws 600 -o twolabels
  ws run twolabels
  expect_status 1 "a results file of another K"
  expect_in err.txt "c001 (out=results.txt, again=n, seed=0): the results file /"
  expect_in err.txt "/twolabels/c001/results.txt holds 1 statistic (its second line) but the labels name 2"

  ws summary study --reference mode
  expect_status 1 "an unknown reference"
  expect_in err.txt "the study stores no statistic 'mode'"
  ws run nowhere
  expect_status 1 "run of no study"
  expect_in err.txt "nowhere is not a study folder"
  ws run study --edition rovak
  expect_status 1 "a seed study in rovak"
  expect_in err.txt "runs with --edition rovin"
  ;;

seed_start)
  # The first uniform of each planned seed's pass, as rovin draws it, is the
  # state after the seed point the planner computed: 256 (v mod 65536) on.
  need parallel; need python3
  cat >uniform.txt <<'T'
# labels: first
# replicate {rep}: one uniform (distribution 1), N = 1, M = 1
2
{seed}
1
1
1
y
1
y
6
y
8
n
results.txt
1
1
n
T
  ws grid uniform.txt rep=a,b,c,d,e --draws 256 -o uniform
  expect_status 0 "grid of uniforms"
  ws run uniform -j 2
  expect_status 0 "run of uniforms"
  python3 - uniform <<'P' || fail "first uniforms"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1] + "/conditions.csv", newline="")))
assert len({r["seed"] for r in rows}) == 5
for r in rows:
    state = 256 * (int(r["seed"]) % 65536)
    state = (16598013 * state + 12820163) % 2 ** 24
    lines = open(f"{sys.argv[1]}/{r['condition']}/results.txt").read().split()
    assert lines[:2] == ["1", "1"], lines
    assert abs(float(lines[2]) - state / 2 ** 24) < 5e-8, (r, lines[2], state / 2 ** 24)
P
  ;;

clock_plan)
  cat >rovak.txt <<'T'
# labels: mean
# clock: {clock}
2
{N}
20
3
y
1
y
6
y
8
n
results.txt
1
1
n
T
  ws grid rovak.txt N=5,10 --draws 400 -o planned
  expect_status 0 "planned clocks"
  expect_in planned/conditions.csv $'c001,5,12:00:00\r'
  expect_in planned/conditions.csv $'c002,10,12:00:01\r'
  sed 's/{clock}/09:28:24/' rovak.txt >fixed.txt
  ws grid fixed.txt N=5 --draws 200000 -o frozen
  expect_status 1 "a clock whose stream repeats"
  expect_in err.txt "c001 (N=5, clock=09:28:24): ROVAK's stream from --clock 09:28:24 repeats from draw 84630 on, within the 200000 draws"
  ws grid fixed.txt N=5 --draws 50000 -o fine
  expect_status 0 "the same clock for fewer draws"
  # Each condition's clock reaches the program as --clock.
  need parallel
  printf '#!/bin/sh\necho "$@" > arguments\nexec %s/rovak\n' "$bin" > fake-rovak
  chmod +x fake-rovak
  ws run planned --program ./fake-rovak
  expect_status 0 "run with the program named"
  [ "$(cat planned/c001/arguments)" = "--clock 12:00:00" ] || fail "c001 got: $(cat planned/c001/arguments)"
  [ "$(cat planned/c002/arguments)" = "--clock 12:00:01" ] || fail "c002 got: $(cat planned/c002/arguments)"
  ;;

clock_run)
  need parallel
  cat >rovak.txt <<'T'
# labels: mean, median
# clock: {clock}
2
{N}
50
8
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
  ws grid rovak.txt N=10,20 --draws 3000 -o first
  ws run first -j 2
  expect_status 0 "rovak with --clock"
  ws grid rovak.txt N=10,20 --draws 3000 -o second
  ws run second -j 2
  for c in c001 c002; do
    cmp -s "first/$c/results.txt" "second/$c/results.txt" || fail "$c does not repeat with --clock"
  done
  cmp -s first/c001/results.txt first/c002/results.txt && fail "two clocks gave one stream"
  ;;

command_line)
  ws --help
  expect_status 0 "--help"
  for word in grid run summary plot; do expect_in out.txt "$word"; done
  ws run --help
  expect_in out.txt "--sshlogin"
  ws --version
  expect_in out.txt "wbstudy (workbench)"
  ws
  expect_status 2 "no subcommand"
  ws grid
  expect_status 2 "grid without a template"
  ws plot . --kind pie
  expect_status 2 "an unknown kind"
  need man
  [ -f "$bin/man/wbstudy.1" ] || fail "no $bin/man/wbstudy.1 (the man pages need scdoc)"
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$bin/man/wbstudy.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page warnings: $warnings"
  ;;

*)
  fail "no case $case_name"
  ;;
esac
echo "ok: $case_name"
