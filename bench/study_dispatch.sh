#!/usr/bin/env bash
# The cost of running many small conditions: wbstudy run -j J of C conditions
# (N = 20, M = 1000, mean, median and biweight of the Gaussian in ROVIN)
# beside xargs -P J of the same C program runs, and beside the same run
# through GNU parallel (--sshlogin J/:, the path of the ssh hosts), in one
# sitting:
#   bench/study_dispatch.sh [rounds]     (from the project root, after make)
# Each round runs the three on fresh copies of one study, one after the
# other; the figures are the medians of the wall times. The results files
# of the three must be the same bytes.
#
#   JOBS        J (default 15)
#   CONDITIONS  C (default 64)
set -eu
rounds=${1:-9}
jobs=${JOBS:-15}
count=${CONDITIONS:-64}
root=$(pwd)
wbstudy="$root/build/wbstudy"
rovin="$root/build/rovin"
[ -x "$wbstudy" ] && [ -x "$rovin" ] || { echo "build first: make"; exit 1; }
command -v parallel >/dev/null || { echo "needs GNU parallel"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
export PARALLEL_HOME="$tmp/parallel-home"
mkdir -p "$PARALLEL_HOME"

cat >template.txt <<'T'
# labels: mean, median, biweight
# replicate {rep}
2
{seed}
20
1000
3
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
"$wbstudy" grid template.txt "rep=$(seq -s, 1 "$count")" --draws 40000 -o fresh >/dev/null

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >own.times
: >xargs.times
: >parallel.times
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rounds; r++)); do
  rm -rf own by-xargs by-parallel
  cp -r fresh own
  cp -r fresh by-xargs
  cp -r fresh by-parallel
  start=$(now)
  "$wbstudy" run own -j "$jobs" >/dev/null
  echo $(($(now) - start)) >>own.times
  start=$(now)
  (cd by-xargs && printf '%s\n' c[0-9]* | xargs -P "$jobs" -I{} sh -c "cd {} && exec '$rovin' <answers.txt >screen.txt 2>stderr.txt")
  echo $(($(now) - start)) >>xargs.times
  start=$(now)
  "$wbstudy" run by-parallel --sshlogin "$jobs/:" >/dev/null
  echo $(($(now) - start)) >>parallel.times
  for c in fresh/c[0-9]*; do
    c=${c#fresh/}
    cmp -s "own/$c/results.txt" "by-xargs/$c/results.txt" &&
      cmp -s "own/$c/results.txt" "by-parallel/$c/results.txt" || { echo "$c differs"; exit 1; }
  done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
own=$(median <own.times)
by_xargs=$(median <xargs.times)
by_parallel=$(median <parallel.times)
awk -v own="$own" -v x="$by_xargs" -v p="$by_parallel" -v c="$count" -v j="$jobs" -v r="$rounds" 'BEGIN {
  printf "%d conditions, -j %d, median of %d rounds:\n", c, j, r
  printf "  wbstudy run (own pool)     %7.1f ms  %.2fx xargs\n", own / 1e6, own / x
  printf "  xargs -P                   %7.1f ms\n", x / 1e6
  printf "  through GNU parallel       %7.1f ms  %.2fx xargs\n", p / 1e6, p / x
  printf "target: wbstudy at most 1.5x xargs: %s\n", own <= 1.5 * x ? "met" : "NOT met"
}'
