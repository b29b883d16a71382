#!/usr/bin/env bash
# The floor of workload W (bench/floor/w_floor) writes the results file of
# W byte for byte as the programs do: both editions, N even and odd (the
# F-ratio then leaves N - 1 for the later samplings), N at the trims' and
# hinges' small cases and past the insertion sort's limit, and several
# seeds and times of day.
#
# usage: w_floor_sameness.sh <directory of rovak, rovin and w_floor> <bench directory>
set -u
bin_dir=$(cd "$1" && pwd)
bench_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
runs=0

check() {  # program N M seed
  local program=$1 n=$2 m=$3 seed=$4 args=()
  local dir="$work/$program-$n-$m-$seed"
  mkdir "$dir"
  bash "$bench_dir/w_answers.sh" "$program" "$n" "$m" > "$dir/answers"
  if [ "$program" = rovak ]; then
    args=(--clock "$seed")
  else
    sed -i "2s/.*/$seed/" "$dir/answers"
  fi
  (cd "$dir" && WORKBENCH_THREADS=1 "$bin_dir/$program" "${args[@]}" < answers > /dev/null 2>&1)
  "$bin_dir/w_floor" "$program" "$n" "$m" "$dir/floor.dat" "$seed"
  runs=$((runs + 1))
  if ! cmp -s "$dir/w-results.dat" "$dir/floor.dat"; then
    echo "FAIL: $program N=$n M=$m seed $seed: the floor's results file differs"
    failures=$((failures + 1))
  fi
}

for shape in "4 40" "5 40" "10 300" "11 200" "20 100" "47 50" "49 50" "100 30" "1000 20"; do
  set -- $shape
  check rovak "$1" "$2" 13:07:42
  check rovin "$1" "$2" 1
done
check rovak 10 200 00:00:00
check rovak 1000 10 23:59:59
check rovin 10 200 -32768
check rovin 1000 10 4711

echo "$runs runs, $failures failures"
[ "$failures" = 0 ]
