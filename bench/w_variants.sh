#!/usr/bin/env bash
# Times workload W and its variants with both programs (whole processes,
# median of 3 runs, peak memory), and the growth in M and in N:
#   bench/w_variants.sh            (from the project root, after make)
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
run() {  # program N M [echo] -> "wall_s peak_KB" (median wall of 3)
  bash bench/w_answers.sh "$1" "$2" "$3" ${4:-} > "$tmp/answers"
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    (cd "$tmp" && /usr/bin/time -f "%M" -o "$tmp/t" "$OLDPWD/build/$1" < answers > "$tmp/screen" 2>/dev/null || true)
    end=$(date +%s%N)
    echo "$(echo "($end - $start) / 1000000000" | bc -l) $(cat "$tmp/t")"
  done | sort -g | sed -n 2p
}
printf '%-7s %-22s %8s %9s\n' program workload wall_s peak_MB
for p in rovak rovin; do
  for shape in "1000 1000" "100 1000" "10000 100"; do
    set -- $shape
    read -r t k <<< "$(run $p $1 $2)"
    printf '%-7s %-22s %8.3f %9.1f\n' $p "W N=$1 M=$2" "$t" "$(echo "$k/1024" | bc -l)"
    read -r t k <<< "$(run $p $1 $2 echo)"
    printf '%-7s %-22s %8.3f %9.1f\n' $p "W N=$1 M=$2 echo" "$t" "$(echo "$k/1024" | bc -l)"
  done
  for m in 250 500 1000 2000; do
    read -r t k <<< "$(run $p 1000 $m)"
    printf '%-7s %-22s %8.3f %9.1f\n' $p "growth M=$m" "$t" "$(echo "$k/1024" | bc -l)"
  done
  for n in 1000 10000 100000 1000000; do
    m=$(( 1000000 / n )); [ $m -lt 10 ] && m=10
    read -r t k <<< "$(run $p $n $m)"
    printf '%-7s %-22s %8.3f %9.1f   per N log N: %.3g s\n' $p "growth N=$n M=$m" "$t" \
      "$(echo "$k/1024" | bc -l)" "$(echo "$t / ($m * $n * l($n))" | bc -l)"
  done
done
