#!/usr/bin/env bash
# Times workload W side by side with its R and numpy peers, in one sitting:
#   bench/compare_peers.sh [rounds]      (from the project root, after make)
# Whole processes, wall time and peak memory by GNU time; the median of the
# rounds for each. Prints the figures and the ratios the targets are about.
set -eu
rounds=${1:-5}
peers=../shared/bench
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
command -v Rscript >/dev/null || { echo "needs Rscript (r-base-core)"; exit 1; }
/usr/bin/python3 -c 'import numpy' 2>/dev/null || { echo "needs python3-numpy"; exit 1; }

shapes="1000x1000 100x1000 10000x100"   # N x M
for shape in $shapes; do
  n=${shape%x*} m=${shape#*x}
  for p in rovak rovin; do
    bash bench/w_answers.sh $p $n $m > "$tmp/$p-$shape.txt"
    bash bench/w_answers.sh $p $n $m echo > "$tmp/$p-$shape-echo.txt"
  done
done

# Wall time in seconds from the clock in nanoseconds (GNU time resolves only
# 0.01 s), peak memory in KB from GNU time.
timed() {  # output file, command... ; stdin passed through
  local out=$1; shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$tmp/mem" "$@" > "$out" 2>/dev/null || true
  end=$(date +%s%N)
  echo "$(echo "($end - $start) / 1000000000" | bc -l) $(cat "$tmp/mem")"
}
measure() {  # label, command...
  local label=$1; shift
  echo "$label $(timed /dev/null "$@")" >> "$tmp/all"
}
(cd "$tmp" && : > all)
for r in $(seq "$rounds"); do
  for shape in $shapes; do
    n=${shape%x*} m=${shape#*x}
    for p in rovak rovin; do
      (cd "$tmp" && measure "$p-$shape" "$OLDPWD/build/$p" < "$tmp/$p-$shape.txt")
      (cd "$tmp" && echo "$p-$shape-echo $(timed "$tmp/screen.txt" "$OLDPWD/build/$p" \
         < "$tmp/$p-$shape-echo.txt")" >> "$tmp/all")
    done
    measure "R-$shape" Rscript $peers/peer_w.R "$m" "$n" "$tmp/w-r.txt"
    measure "numpy-$shape" /usr/bin/python3 $peers/peer_w.py "$m" "$n" "$tmp/w-p.txt"
  done
done

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
fig() { grep "^$1 " "$tmp/all" | awk '{print $2}' | median; }
mem() { grep "^$1 " "$tmp/all" | awk '{print $3}' | sort -n | tail -1; }

printf '%-10s %-7s %8s %8s %9s %9s %10s %10s %12s\n' shape program wall_s peak_MB vs_numpy vs_R echo_s echo_ratio echo_peak_MB
for shape in $shapes; do
  R=$(fig "R-$shape"); P=$(fig "numpy-$shape")
  for p in rovak rovin; do
    t=$(fig "$p-$shape"); e=$(fig "$p-$shape-echo")
    printf '%-10s %-7s %8.3f %8.1f %9.2f %9.2f %10.3f %10.2f %12.1f\n' "$shape" "$p" "$t" \
      "$(echo "$(mem "$p-$shape") / 1024" | bc -l)" "$(echo "$t / $P" | bc -l)" \
      "$(echo "$t / $R" | bc -l)" "$e" "$(echo "$e / $t" | bc -l)" \
      "$(echo "$(mem "$p-$shape-echo") / 1024" | bc -l)"
  done
  printf '%-10s %-7s %8.3f %8.1f\n' "$shape" numpy "$P" "$(echo "$(mem "numpy-$shape") / 1024" | bc -l)"
  printf '%-10s %-7s %8.3f %8.1f\n' "$shape" R "$R" "$(echo "$(mem "R-$shape") / 1024" | bc -l)"
done
echo "(N x M; medians of $rounds rounds, wall time by the nanosecond clock; targets: 1000x1000 vs_numpy < 1 and vs_R <= 0.5;"
echo " 100x1000 vs_numpy <= 0.5 and vs_R <= 0.25; 10000x100 vs_numpy < 1; echo_ratio <= 1.5; peak < 16 MB)"
