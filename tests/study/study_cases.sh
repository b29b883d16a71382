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
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

. "$here/study_helpers.sh"

case "$case_name" in
run_summary)
  need python3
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
  # Seeds make the study repeat number for number: another registry plans
  # the same seeds again.
  XDG_STATE_HOME="$work/another" make_study again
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
  # Each run adds its command to commands.txt; nothing else outside c002 may change.
  before=$(fingerprint study | grep -v -e '^c002/' -e '^commands.txt ')
  ws summary study --wide
  expect_status 1 "summary of a cut-short file"
  expect_in err.txt "c002 (N=10, dist=8, seed=30864): the results file study/c002/results.txt is cut short"
  [ "$(grep -c '^c00[134] ' out.txt)" = 9 ] || fail "the other conditions' rows are not all shown"
  ws run study -j 2 --sshlogin :
  expect_status 0 "resumed run"
  expect_in out.txt "4 conditions: 3 complete, 1 to run"
  [ "$(grep -c ': done' out.txt)" = 1 ] || fail "more than c002 ran: $(cat out.txt)"
  cmp -s whole.txt study/c002/results.txt || fail "c002 was not run again in full"
  [ "$before" = "$(fingerprint study | grep -v -e '^c002/' -e '^commands.txt ')" ] ||
    fail "another condition's files changed"
  ws run study
  expect_in out.txt "4 complete, 0 to run"
  ;;

sbatch)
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
  XDG_STATE_HOME="$work/another" make_study byparallel
  ws run byparallel -j 2
  for c in c001 c002 c003 c004; do
    cmp -s "study/$c/results.txt" "byparallel/$c/results.txt" || fail "task of $c differs from its run by parallel"
    [ "$(cat study/$c/status)" = 0 ] || fail "$c status"
  done
  SLURM_ARRAY_TASK_ID=2 bash study/study.sbatch >task.out 2>&1
  expect_in task.out "complete, not run again"
  ;;

plot)
  need gnuplot; need python3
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
for title in ("c001: N=10, dist=Gaussian(0,1)", "c004: N=40, dist=slash", "biweight"):
    assert title in text, title
assert len(elements(sys.argv[2])) == 4
P
  need xmllint
  xmllint --noout boxes.svg hist.svg || fail "xmllint"
  ws plot study --terminal
  expect_status 0 "plot --terminal"
  expect_in out.txt "c003: N=40, dist=Gaussian(0,1)"
  expect_in out.txt "median"
  ws plot study -o boxes.pdf
  expect_status 1 "a .pdf picture"
  # More panels than a page holds: pages of at most 6 x 5 panels, each its
  # own picture of at most 2520 x 1700 pixels.
  write_uniform_template
  ws grid uniform.txt "rep=$(seq -s, 1 31)" --draws 256 -o many
  ws run many
  expect_status 0 "run of 31 conditions"
  ws plot many -o many.svg
  expect_status 0 "plot of 31 panels"
  expect_in err.txt "wrote many-1.svg"
  expect_in err.txt "wrote many-2.svg"
  [ -e many.svg ] && fail "one picture of 31 panels"
  expect_in many-1.svg 'width="2520" height="1700"'
  expect_in many-2.svg 'width="420" height="340"'
  ;;

bad_input)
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
  sed 's/^{dist}$/17\n4/' template.txt >poisson.txt  # Poisson(4): as many uniforms as drawn
  ws grid poisson.txt N=10,40 -o nodraws
  expect_status 1 "Poisson without --draws"
  expect_in err.txt "c001 (N=10) pass 1 draws a number of uniforms its answers do not fix (distribution 17 draws as many uniforms as its values ask): give --draws D, the most uniforms a pass of a condition draws"
  [ -e nodraws ] && fail "a refused grid left a folder"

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
  expect_in err.txt "warning: no answer of c003 (out=missing/results.txt, again=n) and 1 more is the results file name results.txt"
  expect_in err.txt "warning: the answers of c002 (out=results.txt, again=y) and 1 more end at the question 'input choice (the source)', where the run ends with 'end of input'"
  ws run failing -j 2
  expect_status 1 "failing conditions"
  expect_in err.txt "c002 (out=results.txt, again=y, seed=25352): the answers in"
  expect_in err.txt "failing/c002/answers.txt ran out before rovin ended (end of input, status 2)"
  expect_in err.txt "c003 (out=missing/results.txt, again=n, seed=5027): rovin ended with a fatal error report (status 1): Path not found in module ROVIN"
  expect_in err.txt "its screen is"
  expect_in err.txt "3 of 4 conditions did not complete: c002 c003 c004"
  expect_in out.txt "c001 (out=results.txt, again=n, seed=-6547): done"
  kept=$(fingerprint failing | grep '^c001/')
  ws run failing
  expect_status 1 "failing conditions again"
  expect_in out.txt "3 to run"
  [ "$kept" = "$(fingerprint failing | grep '^c001/')" ] || fail "c001 was touched"
  ws summary failing
  expect_status 1 "summary with missing results"
  expect_in err.txt "c003 (out=missing/results.txt, again=n, seed=5027): the results file failing/c003/results.txt is missing"
  expect_in out.txt "c001"
  expect_in out.txt "c002"

  # Labels that name more statistics than the results file holds.
  sed 's/^# labels: mean$/# labels: mean, median/' failing.txt >twolabels.txt
  ws grid twolabels.txt out=results.txt again=n --draws 600 -o twolabels
  ws run twolabels
  expect_status 1 "a results file of another K"
  expect_in err.txt "c001 (out=results.txt, again=n, seed=4313): the results file /"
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
  need python3
  write_uniform_template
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
  # A second pass's planned seed, after 300 uniforms of the first: its
  # stream starts where the seed word and the low byte those draws left say.
  cat >later.txt <<'T'
# labels: first
# replicate {rep}
2
{seed}
300
1
1
y
5
n
y
2
{seed}
1
1
1
y
5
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
  ws grid later.txt rep=a,b,c -o later
  expect_status 0 "grid of two passes"
  ws run later -j 2
  expect_status 0 "run of two passes"
  python3 - later <<'P' || fail "the second pass's first uniform"
import csv, sys
step = lambda s: (16598013 * s + 12820163) % 2 ** 24
for r in csv.DictReader(open(sys.argv[1] + "/conditions.csv", newline="")):
    state = (int(r["seed"]) % 65536) << 8
    for _ in range(300):
        state = step(state)
    state = step((int(r["seed2"]) % 65536) << 8 | state & 0xFF)
    value = float(open(f"{sys.argv[1]}/{r['condition']}/results.txt").read().split()[2])
    assert abs(value - state / 2 ** 24) < 5e-8, (r, value, state / 2 ** 24)
P
  ;;

independence)
  # The Gaussian sample means of 4 planned conditions (N = 20, M = 2000)
  # correlate no more than independent streams' do.
  need parallel; need python3
  cat >gauss.txt <<'T'
# labels: mean
# replicate {rep}
2
{seed}
20
2000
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
  ws grid gauss.txt rep=a,b,c,d -o four
  expect_status 0 "grid of four"
  ws run four -j 4
  expect_status 0 "run of four"
  python3 - four <<'P' || fail "correlated means"
import itertools, math, sys
means = {c: [float(x) for x in open(f"{sys.argv[1]}/{c}/results.txt").read().split()[2:]]
         for c in ("c001", "c002", "c003", "c004")}
for a, b in itertools.combinations(means, 2):
    x, y = means[a], means[b]
    mx, my = sum(x) / len(x), sum(y) / len(y)
    r = sum((p - mx) * (q - my) for p, q in zip(x, y)) / math.sqrt(
        sum((p - mx) ** 2 for p in x) * sum((q - my) ** 2 for q in y))
    print(a, b, f"r = {r:.3f}")
    assert abs(r) < 0.15, (a, b, r)
P
  ;;

registry)
  need python3
  write_template
  ws grid template.txt N=10,40 dist=3,8 -o first
  expect_status 0 "first study"
  ws grid template.txt N=10,40 dist=3,8 -o second
  expect_status 0 "second study"
  ws streams first second
  expect_status 0 "two registered studies"
  expect_in out.txt "no uniform is shared among the 8 streams of 2 studies"
  # By the generator itself: the states the eight streams draw, none twice.
  python3 - first second <<'P' || fail "the streams share states"
import csv, sys
seen = {}
for study in sys.argv[1:]:
    for row in csv.DictReader(open(f"{study}/streams.csv", newline="")):
        state = 256 * (int(row["start"]) % 65536)
        for draw in range(int(row["draws"])):
            state = (16598013 * state + 12820163) % 2 ** 24
            assert state not in seen, (study, row["condition"], draw, seen.get(state))
            seen[state] = (study, row["condition"])
P
  ws grid template.txt N=10,40 dist=3,8 -o bypassed --no-registry
  expect_status 0 "a study outside the registry"
  ws streams first bypassed
  expect_status 1 "a study that bypassed the registry"
  expect_in err.txt "shared uniforms: draws 1 to 4000 of first c001 (N=10, dist=3, seed=0) pass 1 are draws 1 to 4000 of bypassed c001 (N=10, dist=3, seed=0) pass 1"
  ws streams --registered
  expect_status 0 "the registered studies"
  expect_in out.txt "of 2 studies"
  XDG_STATE_HOME="$work/another" ws grid template.txt N=10 dist=3 -o elsewhere
  ws streams second elsewhere
  expect_status 0 "another registry's first study"
  ws streams first elsewhere
  expect_status 1 "another registry plans from the start"
  ws release first
  expect_status 0 "release"
  expect_in err.txt "released the streams of $work/first"
  ws release first
  expect_status 1 "release twice"
  expect_in err.txt "holds no streams in the registry"
  ws grid template.txt N=10,40 dist=3,8 -o third
  cmp -s first/streams.csv third/streams.csv || fail "the released streams were not planned again"
  rm -rf third
  ws release third
  expect_status 0 "release of a study folder that is gone"
  # A registry another user could change is not trusted, nor a link.
  chmod g+w state/wbstudy/studies
  ws grid template.txt N=10 dist=3 -o unsafe
  expect_status 1 "a registry writable by others"
  expect_in err.txt "state/wbstudy/studies is writable by others, so the study registry cannot be trusted"
  chmod g-w state/wbstudy/studies
  mv state/wbstudy state/real
  ln -s real state/wbstudy
  ws grid template.txt N=10 dist=3 -o linked
  expect_status 1 "a registry behind a link"
  expect_in err.txt "is a link or not a folder"
  [ -e unsafe ] || [ -e linked ] && fail "a refused grid left a folder"
  ;;

overdrawn)
  need parallel
  write_template
  ws grid template.txt N=10 dist=3,8 -o study
  expect_status 0 "grid"
  # A program that draws (and records) more than its answers promise.
  printf '#!/bin/sh\n%s/rovin "$@"\ns=$?\nprintf "pass 1 uniforms 4001\\n" >>"$WORKBENCH_DRAWS"\nexit $s\n' "$bin" >over-rovin
  chmod +x over-rovin
  ws run study --program ./over-rovin
  expect_status 1 "a condition that overdrew"
  expect_in err.txt "c001 (N=10, dist=3, seed=0): pass 1 drew 4001 uniforms, beyond the 4000 its stream (seed 0) was planned for, so its later uniforms may be another stream's: make the grid again with --draws 4001 or more"
  expect_in err.txt "1 of 2 conditions did not complete: c001"
  ws summary study
  expect_status 1 "summary of a study that overdrew"
  expect_in err.txt "1 condition drew beyond the planned stream, so the samples may not be independent"
  ws summary study --allow-overdrawn
  expect_status 0 "summary when told"
  ws run study
  expect_status 0 "run again with the real program"
  expect_in out.txt "1 complete, 1 to run"
  ws summary study
  expect_status 0 "summary"
  # The real programs' own record (c001 ran again with rovin itself): the
  # planned stretch is the draws.
  if [ -e study/c001/draws.txt ]; then
    planned=$(awk -F, '$1 == "c001" { print $6 }' study/streams.csv | tr -d '\r')
    [ "$(cat study/c001/draws.txt)" = "pass 1 uniforms $planned" ] ||
      fail "c001 drew $(cat study/c001/draws.txt), planned $planned"
  fi
  # A Poisson grid whose --draws understates.
  sed 's/^{dist}$/17\n4/' template.txt >poisson.txt
  ws grid poisson.txt N=10 --draws 1000 -o understated
  ws run understated
  if [ -e understated/c001/draws.txt ]; then
    expect_status 1 "an understated --draws"
    grep -q "c001 (N=10, seed=[-0-9]*): pass 1 drew [0-9]* uniforms, beyond the 1000 its stream" err.txt ||
      { cat err.txt; fail "no overdraw named"; }
    drawn=$(sed -n 's/^pass 1 uniforms //p' understated/c001/draws.txt)
    ws grid poisson.txt N=10 --draws "$drawn" -o stated
    ws run stated
    expect_status 0 "a --draws that states the draws"
  else
    echo "the programs keep no record of their draws yet: that part skipped"
  fi
  ;;

design)
  need parallel; need python3
  # The t interval under the Gaussian and the contaminated normal: the t
  # quantile goes with N, only the contaminated normal takes k.
  for which in gauss cn; do
    {
      echo '# labels: left, right'
      printf '2\n{seed}\n{N}\n100\n'
      if [ $which = gauss ]; then echo 3; else printf '9\n0.1\n{k}\n'; fi
      printf 'y\n1\ny\n6\ny\n8\nn\nresults.txt\n2\n21\n{t}\n22\nn\n'
    } >$which.txt
  done
  ws grid gauss.txt cn.txt N:t=10:2.262,20:2.093 k=3,10 --exclude 'template=cn,N=20,k=3' -o study
  expect_status 0 "grid of two templates"
  expect_in err.txt "wrote 5 conditions"
  python3 - study <<'P' || fail "the conditions"
import csv, sys
rows = list(csv.reader(open(sys.argv[1] + "/conditions.csv", newline="")))
assert rows[0] == ["condition", "template", "N", "t", "k", "seed"], rows[0]
assert [r[1:5] for r in rows[1:]] == [
    ["gauss", "10", "2.262", ""], ["gauss", "20", "2.093", ""],
    ["cn", "10", "2.262", "3"], ["cn", "10", "2.262", "10"], ["cn", "20", "2.093", "10"]], rows
for r in rows[1:]:
    answers = open(f"{sys.argv[1]}/{r[0]}/answers.txt").read().split("\n")
    assert answers[1] == r[5] and answers[2] == r[2] and r[3] in answers, (r, answers)
P
  [ -f study/template-gauss.txt ] && [ -f study/template-cn.txt ] || fail "the templates' copies"
  ws run study -j 2
  expect_status 0 "run of two templates"
  ws summary study
  expect_status 0 "summary of two templates"
  expect_in out.txt "cn"
  ;;

examples)
  # The installed example templates make the studies their comments give,
  # with no warning.
  examples="$here/../../study/examples"
  ws grid "$examples/location.txt" N=10,40 dist=3,8 -o location
  expect_status 0 "location.txt"
  grep -q "warning" err.txt && { cat err.txt; fail "location.txt warns"; }
  ws grid "$examples/location-rovak.txt" N=10,40 dist=3,8 -o location-rovak
  expect_status 0 "location-rovak.txt"
  grep -q "warning" err.txt && { cat err.txt; fail "location-rovak.txt warns"; }
  ws grid "$examples/location-long.txt" N=100,1000 dist=3,8 -o slash-long
  expect_status 0 "location-long.txt"
  grep -q "warning" err.txt && { cat err.txt; fail "location-long.txt warns"; }
  ws grid "$examples/intervals.txt" N=20 dist=3,8 tq=2.093 -o intervals
  expect_status 0 "intervals.txt"
  grep -q "warning" err.txt && { cat err.txt; fail "intervals.txt warns"; }
  ws grid "$examples/t-gaussian.txt" "$examples/t-contaminated.txt" N:t=10:2.262,20:2.093,40:2.023 k=3,10 -o coverage
  expect_status 0 "the t interval's two templates"
  grep -q "warning" err.txt && { cat err.txt; fail "the t interval's templates warn"; }
  expect_in err.txt "wrote 9 conditions"
  ;;

clock_progress)
  # Planning clocks that takes more than a second says how far it is, on a
  # terminal only; 100 conditions of 56 million draws, which no reading's
  # stream serves, are refused at once.
  need script
  printf '# labels: mean\n# clock: {clock}\n# replicate {rep}\n2\n10\n1\n1\nn\n1\n1\nn\n' >clocks.txt
  script -qec "$(printf '%q ' "$wbstudy" grid clocks.txt "rep=$(seq -s, 1 30)" --draws 3000000 \
    --no-registry -o onterminal)" typescript >/dev/null
  tr '\r' '\n' <typescript | grep -aq "planning ROVAK clocks: [0-9]* of 30 found" ||
    { cat typescript; fail "no progress line on a terminal"; }
  grep -aq "wrote 30 conditions" typescript || fail "the terminal's grid"
  ws grid clocks.txt "rep=$(seq -s, 1 30)" --draws 3000000 --no-registry -o piped
  expect_status 0 "the same grid, piped"
  grep -q planning err.txt && fail "a progress line where standard error is no terminal"
  cmp -s onterminal/streams.csv piped/streams.csv || fail "the terminal changed the plan"
  started=$(date +%s)
  ws grid clocks.txt "rep=$(seq -s, 1 100)" --draws 56000000 -o long
  expect_status 1 "streams no reading serves"
  expect_in err.txt "every ROVAK clock reading's stream repeats within 53997040 draws"
  [ $(($(date +%s) - started)) -lt 30 ] || fail "the refusal took 30 s or more"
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
  expect_in err.txt "c001 (N=5): ROVAK's stream from --clock 09:28:24 repeats from draw 84630 on, within the 200000 draws"
  ws grid fixed.txt N=5 --draws 50000 -o fine
  expect_status 0 "the same clock for fewer draws"
  # Each condition's clock reaches the program as --clock.
  printf '#!/bin/sh\necho "$@" > arguments\nexec %s/rovak\n' "$bin" > fake-rovak
  chmod +x fake-rovak
  ws run planned --program ./fake-rovak
  expect_status 0 "run with the program named"
  [ "$(cat planned/c001/arguments)" = "--clock 12:00:00" ] || fail "c001 got: $(cat planned/c001/arguments)"
  [ "$(cat planned/c002/arguments)" = "--clock 12:00:01" ] || fail "c002 got: $(cat planned/c002/arguments)"
  ;;

clock_run)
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
  XDG_STATE_HOME="$work/another" ws grid rovak.txt N=10,20 --draws 3000 -o second
  ws run second -j 2
  for c in c001 c002; do
    cmp -s "first/$c/results.txt" "second/$c/results.txt" || fail "$c does not repeat with --clock"
  done
  cmp -s first/c001/results.txt first/c002/results.txt && fail "two clocks gave one stream"
  ;;

hostile)
  # Folders, paths, labels and values that a shell, GNU parallel's command
  # template, a batch script or gnuplot would read as code: every path of a
  # run takes them as data or refuses them, and no command but the programs
  # ever runs (the file PWNED never appears).
  need parallel; need gnuplot
  marker='touch PWNED'
  # wbstudy and its program in such a folder, so wbstudy's own path and the
  # program's are such paths too.
  hostile_bin="$work/bin {} {=system(\"$marker\")=} \$($marker) \`$marker\` 'q'"
  mkdir -p "$hostile_bin"
  cp "$bin/wbstudy" "$bin/rovin" "$hostile_bin/"
  wbstudy="$hostile_bin/wbstudy"
  cat >hostile.txt <<'T'
# labels: mean, it's "$(touch PWNED)" `touch PWNED` {} @x
# replicate {rep}
2
{seed}
5
10
3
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
  values="rep=\$($marker),\`$marker\`"
  ws grid hostile.txt "$values" --draws 100 --no-registry --output=reference
  expect_status 0 "grid of the reference"
  ws run reference
  expect_status 0 "run of the reference"
  same_as_reference() {  # same_as_reference DIR HOW
    for c in c001 c002; do
      cmp -s -- "reference/$c/results.txt" "$1/$c/results.txt" || fail "$2: $c of '$1' differs"
    done
  }
  names=('x{}y' 'x{=system("touch PWNED")=}y' 'x{#}{%}{1}' '$(touch PWNED)' '`touch PWNED`'
         "it's \"q\"" $'new\nline' 'sp ace' ';touch PWNED;' '-lead' 'x%ay\z')
  for name in "${names[@]}"; do
    ws grid hostile.txt "$values" --draws 100 --no-registry --output="$name"
    expect_status 0 "grid into '$name'"
    ws run -j 2 -- "$name"
    expect_status 0 "run of '$name'"
    same_as_reference "$name" "run"
    rm -- "$name"/c00?/results.txt
    ws run -j 2 --sshlogin : -- "$name"
    expect_status 0 "run of '$name' through GNU parallel"
    same_as_reference "$name" "GNU parallel"
    ws run --slurm -- "$name"
    if [[ $name == *$'\n'* ]]; then
      expect_status 1 "a batch script for '$name'"
      expect_in err.txt "holds a newline or another control character, which a Slurm batch script cannot hold: rename it"
      [ -e "$name/study.sbatch" ] && fail "a batch script was written for '$name'"
    else
      expect_status 0 "a batch script for '$name'"
      rm -- "$name"/c00?/results.txt
      for task in 1 2; do
        SLURM_ARRAY_TASK_ID=$task bash -- "$name/study.sbatch" >task.out 2>&1 ||
          { cat task.out; fail "task $task of '$name'"; }
      done
      same_as_reference "$name" "the batch script"
    fi
    ws status -- "$name"
    expect_status 0 "status of '$name'"
    ws summary -- "$name"
    expect_status 0 "summary of '$name'"
    ws plot --output="$name.svg" -- "$name"
    if [[ $name == *$'\n'* ]]; then
      expect_status 1 "a picture named '$name.svg'"
      expect_in err.txt "holds a control character"
    else
      expect_status 0 "plot of '$name'"
      [ -s "$name.svg" ] || fail "no picture '$name.svg'"
    fi
  done
  ws run --slurm --partition 'a b' reference
  expect_status 1 "a partition with a blank"
  expect_in err.txt "a partition name is letters, digits"
  ws run --slurm --time $'5\n#SBATCH --wrap=x' reference
  expect_status 1 "a time limit with a newline"
  expect_in err.txt "a time limit is"
  [ -z "$(find "$work" -name PWNED)" ] || fail "a command other than the programs ran"
  ;;

status)
  make_study study
  ws status study
  expect_status 1 "status of a study not run"
  expect_in out.txt "4 conditions: 0 complete, 0 running, 0 failed, 4 to run"
  expect_in out.txt "to run: c001-c004"
  # run-condition with the folder named relative to here.
  ws run-condition study 1
  expect_status 0 "run-condition with a relative folder"
  expect_in out.txt "c001 (N=10, dist=3, seed=0): done"
  # c002: answers that ran out; c003: running (a process that lives, by
  # the marker a run leaves while it waits); c004: not run.
  echo 2 >study/c002/status
  echo "end of input" >study/c002/stderr.txt
  sleep 60 &
  runner=$!
  printf 'host %s\npid %s\nstart %s\nsince 2026-12-20 12:00:00\n' "$(hostname)" "$runner" \
    "$(cut -d' ' -f22 /proc/$runner/stat)" >study/c003/running
  ws status study
  expect_status 1 "status of a study part run"
  expect_in out.txt "4 conditions: 1 complete, 1 running, 1 failed, 1 to run"
  expect_in out.txt "c002 (N=10, dist=8, seed=30864): failed: the answers in "
  expect_in out.txt "c003 (N=40, dist=3, seed=-21144): running on $(hostname) (wbstudy pid $runner) since 2026-12-20 12:00:00"
  expect_in out.txt "to run: c004"
  ws run study -j 2
  expect_status 1 "a run beside a running condition"
  expect_in out.txt "c003 (N=40, dist=3, seed=-21144): running on $(hostname) (wbstudy pid $runner)"
  expect_in out.txt "not started again"
  expect_in out.txt "4 conditions: 1 complete, 2 to run"
  expect_in err.txt "1 of 4 conditions did not complete: c003"
  [ -e study/c003/results.txt ] && fail "c003 was run beside its run"
  kill "$runner"
  wait "$runner" 2>/dev/null
  ws status study
  expect_in out.txt "c003 (N=40, dist=3, seed=-21144): failed: its run on $(hostname) (wbstudy pid $runner) since 2026-12-20 12:00:00 stopped before rovin ended"
  ws run study
  expect_status 0 "the stopped condition run again"
  ws status study
  expect_status 0 "status of a complete study"
  expect_in out.txt "4 conditions: 4 complete, 0 running, 0 failed, 0 to run"
  # On a terminal a progress line follows the running condition to its end.
  rm study/c004/status
  sleep 2 &
  runner=$!
  printf 'host %s\npid %s\nstart %s\nsince 2026-12-20 12:00:00\n' "$(hostname)" "$runner" \
    "$(cut -d' ' -f22 /proc/$runner/stat)" >study/c004/running
  timeout 20 script -qec "$wbstudy status study" /dev/null >tty.txt
  wait "$runner"
  expect_in tty.txt $'\r3 complete, 1 running, 0 failed, 0 to run (Ctrl-C leaves; the run goes on)\e[K'
  expect_in tty.txt "4 conditions: 3 complete, 0 running, 1 failed, 0 to run"
  ;;

pool)
  # wbstudy's own pool: -j programs at once; a termination reaches the
  # programs, which are recorded, and wbstudy ends by the signal.
  make_study study
  printf '#!/bin/sh\nexec sleep 60\n' >slow
  chmod +x slow
  "$wbstudy" run study -j 2 --program ./slow >out.txt 2>err.txt &
  pool=$!
  tries=50
  until [ "$(wc -w < <(cat /proc/$pool/task/*/children 2>/dev/null))" = 2 ]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "the pool did not start 2 programs"
    sleep 0.1
  done
  children=$(cat /proc/$pool/task/*/children)
  sleep 0.3
  [ "$(wc -w <<<"$(cat /proc/$pool/task/*/children)")" = 2 ] || fail "more than -j 2 programs at once"
  kill -TERM "$pool"
  tries=100
  while [ -e /proc/$pool ] && [ "$(cut -d' ' -f3 /proc/$pool/stat 2>/dev/null)" != Z ]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { kill -KILL $children $pool; fail "the pool did not end after SIGTERM"; }
    sleep 0.1
  done
  wait "$pool"
  status=$?
  expect_status 143 "the pool ended by SIGTERM"
  for child in $children; do [ -e /proc/$child ] && fail "program $child outlived the pool"; done
  expect_in err.txt "slow ended with status 143"
  expect_in err.txt "4 of 4 conditions did not complete"
  ws status study
  expect_in out.txt "0 complete, 0 running, 2 failed, 2 to run"
  # The same study by one program at a time and by four: the same bytes.
  ws run study -j 1
  expect_status 0 "run by one"
  make_study four --no-registry
  ws run four -j 4
  for c in c001 c002 c003 c004; do
    cmp -s "study/$c/results.txt" "four/$c/results.txt" || fail "$c differs between -j 1 and -j 4"
  done
  ;;

long_stream)
  # '# generator: philox' and '# key: {key}': each condition its own key,
  # planned after the registry's, given to the program, never overdrawn.
  {
    printf '# labels: mean, median\n# generator: philox\n# key: {key}\n'
    printf '# replicate {rep}\n2\n{seed}\n{N}\n40\n3\ny\n1\ny\n6\ny\n8\nn\nresults.txt\n2\n1\n2\nn\n'
  } >keyed.txt
  ws grid keyed.txt N=10 rep=1,2 -o first
  expect_status 0 "a key study"
  expect_in err.txt "2 streams of long stream keys that share no uniform"
  [ "$(tr -d '\r' <first/conditions.csv)" = "$(printf 'condition,N,rep,key\nc001,10,1,1\nc002,10,2,2')" ] ||
    fail "conditions.csv: $(cat first/conditions.csv)"
  expect_in first/streams.csv "c002,every,philox-key,2,0,0"
  ws grid keyed.txt N=10 rep=1,2 -o second
  expect_in second/conditions.csv "c001,10,1,3"
  ws streams first second
  expect_status 0 "two key studies"
  expect_in out.txt "no uniform is shared among the 4 streams of 2 studies"
  ws grid keyed.txt N=10 rep=1,2 -o bypassed --no-registry
  ws streams second first bypassed
  expect_status 1 "a key study that bypassed the registry"
  expect_in err.txt "shared uniforms: first c001 (N=10, rep=1, key=1) and bypassed c001 (N=10, rep=1, key=1) both draw from the long stream's key 1"
  # A program that records more draws than any ROVIN cycle holds: a key's
  # stream is the condition's alone.
  printf '#!/bin/sh\n%s/rovin "$@"\ns=$?\nprintf "pass 1 uniforms 40000000000\\n" >>"$WORKBENCH_DRAWS"\nexit $s\n' "$bin" >over-rovin
  chmod +x over-rovin
  ws run first --program ./over-rovin
  expect_status 0 "a key study that draws a lot"
  expect_in out.txt "all 2 conditions complete"
  expect_in first/c002/run.txt "over-rovin --generator philox --key 2 < answers.txt"
  # The program by hand with that key makes the same results; the other
  # key other ones.
  mkdir by-hand
  (cd by-hand && "$bin/rovin" --generator philox --key 2 <../first/c002/answers.txt >/dev/null)
  cmp -s by-hand/results.txt first/c002/results.txt || fail "c002 is not rovin --key 2"
  cmp -s first/c001/results.txt first/c002/results.txt && fail "two keys gave one stream"
  ws summary first --true 0
  expect_status 0 "summary of a key study"
  ws report first --true 0 -o first.html
  expect_status 0 "report of a key study"
  expect_in first.html "is the long stream's <code>--key</code>"
  ws verify first --program ./over-rovin
  expect_status 0 "verify of a key study"
  # A ROVIN plan that does not fit points to the long stream.
  sed -e '/^# generator/d' -e '/^# key/d' keyed.txt >cycle.txt
  ws grid cycle.txt N=1000 rep=1 --draws 20000000 -o too-long
  expect_status 1 "beyond ROVIN's cycle"
  expect_in err.txt "the lines '# generator: philox' and '# key: {key}' in the template give each condition its own key"
  ;;

command_line)
  ws --help
  expect_status 0 "--help"
  for word in grid run summary plot streams release; do expect_in out.txt "$word"; done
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
