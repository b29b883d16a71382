#!/usr/bin/env bash
# Big studies: a simulation pass of N = 100000, M = 10 and one of N = 1000,
# M = 10000 of Gaussian(0,1) samples, each with all 27 statistics and the
# results file on; then a file pass reads the results file back, echoing it
# to a file. Both passes must complete, the results file hold M x 27 values,
# its echo be the very same bytes, and the means and standard deviations be
# those of Gaussian samples. ROVIN's N = 1000, M = 10000 study draws 2 x 10^7
# uniforms, more than its generator's cycle: once more on the long stream
# (--generator philox), where no repeat notice may appear.
#
# The first pass is workload W (bench/w_answers.sh): the F-ratio (27) sets
# N to N1 + N2 for what follows, so its degrees of freedom are N/2 - 1 each
# and the sample keeps its size.
#
# usage: big_studies.sh <directory of rovak and rovin>
set -u
bin_dir=$(cd "$1" && pwd)
bench_dir=$(cd "$(dirname "$0")/../../bench" && pwd)
work=$(mktemp -d)
trap '[ "$failures" = 0 ] && rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

study() {  # program N M [arguments...]
  local program=$1 n=$2 m=$3
  local arguments=("${@:4}")
  local dir="$work/$program-$n-$m${4:+-long}" what="$program${4:+ ${*:4}} N=$n M=$m"
  mkdir "$dir"
  {
    bash "$bench_dir/w_answers.sh" "$program" "$n" "$m" more
    # Read the results back: results file off, echo file on, no analysis.
    printf '%s\n' y 1 w-results.dat y 8 y 3 y 5 n back.dat n
  } > "$dir/input"
  local start=$SECONDS
  (cd "$dir" && "$bin_dir/$program" "${arguments[@]}" < input > screen 2> stderr)
  local status=$?
  [ "$status" = 0 ] || { fail "$what: status $status: $(tail -3 "$dir/screen" | tr '\n' '/')"; return; }
  if [ ${#arguments[@]} -gt 0 ] && [ -s "$dir/stderr" ]; then
    fail "$what: the long stream said: $(cat "$dir/stderr")"
  fi
  [ "$(grep -c 'do you wish to continue' "$dir/screen")" = 2 ] || fail "$what: a pass did not complete"

  local lines
  lines=$(tr -cd '\n' < "$dir/w-results.dat" | wc -c)
  [ "$lines" = $((2 + 27 * m)) ] || fail "$what: results file has $lines lines"
  [ "$(head -2 "$dir/w-results.dat" | tr -d ' \r' | tr '\n' ,)" = "$m,27," ] || fail "$what: results header"
  grep -qv $'\r$' "$dir/w-results.dat" && fail "$what: a results line without CR LF"
  cmp -s "$dir/w-results.dat" "$dir/back.dat" || fail "$what: the results file read back differs"

  # Position 1 is the mean, 11 the standard deviation, 13 and 16 the
  # smallest and largest value: M values each. A sample may hold an
  # infinite value (a ROVIN uniform of exactly 0, once in 2^24 draws, gives
  # an infinite Gaussian value): its sampling has no finite statistics.
  # Every other sampling has only finite ones.
  local check
  check=$(tr -d '\r' < "$dir/w-results.dat" | awk -v m="$m" -v n="$n" '
    NR > 2 { k = NR - 3; v[int(k / m) + 1, k % m] = $1 }
    END {
      limit = 6 / sqrt(n)
      for (j = 0; j < m; j++) {
        if (v[13, j] ~ /Inf|NaN/ || v[16, j] ~ /Inf|NaN/) { infinite++; continue }
        for (p = 1; p <= 27; p++)
          if (v[p, j] ~ /Inf|NaN/) { print "statistic " p " without a value in sampling " j + 1; exit }
        mean = v[1, j] + 0
        if (mean > limit || -mean > limit) print "a mean of " mean
        sum_sd += v[11, j]; finite++
      }
      if (sum_sd / finite < 1 - limit || sum_sd / finite > 1 + limit) print "mean standard deviation " sum_sd / finite
      if (infinite > m / 100 + 1) print infinite " samplings with an infinite value"
    }')
  [ -z "$check" ] || fail "$what: $check"
  echo "$what: both passes complete in $((SECONDS - start)) s, $((27 * m)) results read back"
}

for program in rovak rovin; do
  study "$program" 100000 10
  study "$program" 1000 10000
done
study rovin 1000 10000 --generator philox
[ "$failures" = 0 ] && echo "big studies passed"
exit "$failures"
