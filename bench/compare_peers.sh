#!/usr/bin/env bash
# Times workload W side by side with its floor and its R and numpy peers,
# in one sitting:
#   bench/compare_peers.sh [rounds]      (from the project root, after make)
# Whole processes: wall time by the nanosecond clock, CPU time (user +
# system, to the millisecond) by the shell's time, peak memory by GNU time; the median of the rounds for each,
# every command of a round run once before the next round starts
# (interleaved), so a change in the machine's load touches every figure
# alike. The programs run with one thread (WORKBENCH_THREADS=1) and with the
# machine's default; every run's results file and screen must be the same
# bytes whatever the thread count. The floor (build/w_floor, from
# bench/floor/) is W's arithmetic as straight-line code on one thread: its
# results file must be the program's, byte for byte, and vs_floor is the
# program's CPU time over the floor's.
#
#   SHAPES          N x M workloads (default "1000x1000 100x1000 1000x10000 10x100000 1000000x2")
#   SCALING         extra thread counts on SCALING_SHAPES (default "2 4 7 8 16")
#   SCALING_SHAPES  (default "1000x1000 1000x10000 10x100000")
#   MEMORY_SHAPES   peak memory only, default threads (default "100000x10 1000000x2")
#   PEERS           "yes" (default) or "no" to skip R and numpy
#   PEERS_DIR       where peer_w.R and peer_w.py are (default ../shared/bench)
#
# Prints the load average before and after, the figures, and each target
# with its verdict.
set -eu
rounds=${1:-5}
shapes=${SHAPES:-1000x1000 100x1000 1000x10000 10x100000 1000000x2}
scaling=${SCALING:-2 4 7 8 16}
scaling_shapes=${SCALING_SHAPES:-1000x1000 1000x10000 10x100000}
memory_shapes=${MEMORY_SHAPES:-100000x10 1000000x2}
peers_on=${PEERS:-yes}
peers=${PEERS_DIR:-../shared/bench}
root=$(pwd)
peers=$(cd "$peers" 2>/dev/null && pwd) || { echo "no peers in ${PEERS_DIR:-../shared/bench} (set PEERS_DIR)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# GNU time and bc, and with the peers R and numpy (cmake/packages.txt).
bash cmake/packages.sh install benchmarks $([ "$peers_on" = yes ] && echo peers)
for target in rovak rovin w_floor; do
  [ -x "build/$target" ] || { echo "build/$target is missing: run make first"; exit 1; }
done

for shape in $shapes $memory_shapes; do
  n=${shape%x*} m=${shape#*x}
  for p in rovak rovin; do bash bench/w_answers.sh $p "$n" "$m" > "$tmp/$p-$shape.txt"; done
done

# Runs one command in its own directory; appends "label wall_s peak_KB md5
# cpu_s results_md5" to the list (md5 of the results file and the screen,
# and of the results file alone; "-" for the peers).
measure() {  # label threads(1|all|n|-|floor) command...
  local label=$1 threads=$2; shift 2
  local dir="$tmp/run" start end sum=- results=-
  rm -rf "$dir"; mkdir "$dir"
  local timed=(/usr/bin/time -f "%M" -o "$tmp/mem")
  local TIMEFORMAT='%3U %3S'
  start=$(date +%s%N)
  {
    case $threads in
      # No env process: its exec would cost the default a millisecond that
      # one thread does not pay.
      all) time (cd "$dir" && unset WORKBENCH_THREADS && "${timed[@]}" "$@" > "$dir/screen" 2>/dev/null) ;;
      - | floor) time (cd "$dir" && "${timed[@]}" "$@" > /dev/null 2>&1) ;;
      *) time (cd "$dir" && WORKBENCH_THREADS=$threads "${timed[@]}" "$@" > "$dir/screen" 2>/dev/null) ;;
    esac
  } 2> "$tmp/cpu" || true
  end=$(date +%s%N)
  if [ "$threads" != - ]; then
    results=$(md5sum < "$dir/w-results.dat" 2>/dev/null | cut -c1-12)
    [ "$threads" = floor ] || sum=$(cat "$dir/w-results.dat" "$dir/screen" 2>/dev/null | md5sum | cut -c1-12)
  fi
  local kb cpu
  kb=$(tail -1 "$tmp/mem")
  cpu=$(tail -1 "$tmp/cpu" | awk '{print $1 + $2}')
  echo "$label $(echo "($end - $start) / 1000000000" | bc -l) $kb $sum $cpu ${results:--}" >> "$tmp/all"
}
# rovak reads a fixed time of day, so its runs repeat number for number.
program() {  # program shape threads
  local clock=()
  [ "$1" = rovak ] && clock=(--clock 13:07:42)
  measure "$1-$2-t$3" "$3" "$root/build/$1" "${clock[@]}" < "$tmp/$1-$2.txt"
}
floor() {  # program shape
  local n=${2%x*} m=${2#*x} seed=1
  [ "$1" = rovak ] && seed=13:07:42
  measure "floor-$1-$2" floor "$root/build/w_floor" "$1" "$n" "$m" w-results.dat "$seed"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > "$tmp/all"
for r in $(seq "$rounds"); do
  for shape in $shapes; do
    n=${shape%x*} m=${shape#*x}
    for p in rovak rovin; do
      program $p "$shape" 1
      floor $p "$shape"
      program $p "$shape" all
    done
    case " $scaling_shapes " in
      *" $shape "*) for t in $scaling; do for p in rovak rovin; do program $p "$shape" "$t"; done; done ;;
    esac
    if [ "$peers_on" = yes ]; then
      measure "R-$shape" - Rscript "$peers/peer_w.R" "$m" "$n" "$tmp/w-r.txt"
      measure "numpy-$shape" - /usr/bin/python3 "$peers/peer_w.py" "$m" "$n" "$tmp/w-p.txt"
    fi
  done
  for shape in $memory_shapes; do
    for p in rovak rovin; do program $p "$shape" all; done
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
fig() { grep "^$1 " "$tmp/all" | awk '{print $2}' | median; }
cpu() { grep "^$1 " "$tmp/all" | awk '{print $5}' | median; }
results_of() { grep "^$1 " "$tmp/all" | awk '{print $6}' | sort -u; }
mem() { grep "^$1 " "$tmp/all" | awk '{print $3}' | sort -n | tail -1; }
sums() { grep "^$1" "$tmp/all" | awk '{print $4}' | sort -u | wc -l; }
ratio() { if [ -n "$2" ] && [ "$2" != 0 ]; then echo "$1 / $2" | bc -l; else echo 0; fi; }

echo "$(nproc) cores; load average (1, 5, 15 min) before: $load_before, after: $load_after"
echo "medians of $rounds interleaved rounds; wall s by the nanosecond clock, cpu s (user + system) by the shell, peak MB by GNU time"
echo "vs_floor: cpu over the floor's cpu; vs_numpy, vs_R: wall over theirs; speedup: wall of one thread over this"
printf '%-11s %-7s %7s %8s %7s %8s %8s %9s %7s %8s %9s\n' shape program threads wall_s cpu_s peak_MB \
  vs_floor vs_numpy vs_R speedup same_bytes
verdicts=""
verdict() {  # text condition
  if [ "$(echo "$2" | bc -l)" = 1 ]; then verdicts+="met     $1"$'\n'; else verdicts+="NOT MET $1"$'\n'; fi
}
for shape in $shapes; do
  P=0 R=0
  if [ "$peers_on" = yes ]; then P=$(fig "numpy-$shape"); R=$(fig "R-$shape"); fi
  for p in rovak rovin; do
    one=$(fig "$p-$shape-t1")
    floor_cpu=$(cpu "floor-$p-$shape")
    counts="1 all"
    case " $scaling_shapes " in *" $shape "*) counts="1 $scaling all" ;; esac
    same=$( [ "$(sums "$p-$shape-t")" = 1 ] && echo yes || echo NO)
    for t in $counts; do
      w=$(fig "$p-$shape-t$t") c=$(cpu "$p-$shape-t$t")
      printf '%-11s %-7s %7s %8.3f %7.3f %8.1f %8.3f %9.3f %7.3f %8.2f %9s\n' "$shape" $p "$t" "$w" "$c" \
        "$(echo "$(mem "$p-$shape-t$t") / 1024" | bc -l)" "$(ratio "$c" "$floor_cpu")" \
        "$(ratio "$w" "$P")" "$(ratio "$w" "$R")" "$(ratio "$one" "$w")" "$same"
    done
    w=$(fig "floor-$p-$shape")
    floor_same=$( [ "$(results_of "floor-$p-$shape")" = "$(results_of "$p-$shape-t1")" ] && echo yes || echo NO)
    printf '%-11s %-7s %7s %8.3f %7.3f %8.1f %8.3f %9.3f %7.3f %8s %9s\n' "$shape" "floor" 1 "$w" \
      "$floor_cpu" "$(echo "$(mem "floor-$p-$shape") / 1024" | bc -l)" 1 "$(ratio "$w" "$P")" \
      "$(ratio "$w" "$R")" - "$floor_same"
    all=$(fig "$p-$shape-tall")
    verdict "$p W $shape default no more than 5 % slower than one thread ($(printf %.2f "$(ratio "$one" "$all")") x)" \
      "$all <= 1.05 * $one"
    case $shape in
      10x100000)
        verdict "$p W 10x100000 one thread <= 1.25 x the floor's cpu ($(printf %.3f "$(ratio "$(cpu "$p-$shape-t1")" "$floor_cpu")"))" \
          "$(cpu "$p-$shape-t1") <= 1.25 * $floor_cpu"
        verdict "$p W 10x100000 default faster than one thread ($(printf %.2f "$(ratio "$one" "$all")") x)" "$all < $one" ;;
    esac
    verdict "$p W $shape floor writes the program's results file" "$( [ "$floor_same" = yes ] && echo 1 || echo 0)"
  done
  if [ "$peers_on" = yes ]; then
    printf '%-11s %-7s %7s %8.3f %8.1f\n' "$shape" numpy - "$P" "$(echo "$(mem "numpy-$shape") / 1024" | bc -l)"
    printf '%-11s %-7s %7s %8.3f %8.1f\n' "$shape" R - "$R" "$(echo "$(mem "R-$shape") / 1024" | bc -l)"
    one=$(fig "rovin-$shape-t1") all=$(fig "rovin-$shape-tall")
    case $shape in
      1000x1000)
        for p in rovak rovin; do
          one_p=$(fig "$p-$shape-t1")
          verdict "$p W 1000x1000 one thread <= 0.18 x numpy ($(printf %.3f "$(ratio "$one_p" "$P")"))" "$one_p <= 0.18 * $P"
        done
        verdict "rovin W 1000x1000 all cores <= 0.10 x numpy ($(printf %.3f "$(ratio "$all" "$P")"))" "$all <= 0.10 * $P" ;;
      100x1000)
        verdict "rovin W 100x1000 one thread <= 0.20 x numpy ($(printf %.3f "$(ratio "$one" "$P")"))" "$one <= 0.20 * $P" ;;
      1000x10000)
        verdict "rovin W 1000x10000 one thread <= 0.45 x numpy ($(printf %.3f "$(ratio "$one" "$P")"))" "$one <= 0.45 * $P"
        verdict "rovin W 1000x10000 all cores >= 6 x faster than one ($(printf %.2f "$(ratio "$one" "$all")"))" "$one >= 6 * $all" ;;
      1000000x2)
        verdict "rovin W 10^6x2 one thread <= 0.35 x numpy ($(printf %.3f "$(ratio "$one" "$P")"))" "$one <= 0.35 * $P" ;;
    esac
  fi
done
echo
printf '%-11s %-7s %8s %12s\n' shape program peak_MB bytes/value
for shape in $shapes $memory_shapes; do
  n=${shape%x*}
  for p in rovak rovin; do
    label="$p-$shape-tall"
    kb=$(mem "$label")
    [ -n "$kb" ] || continue
    if [ "$n" -le 100000 ]; then
      printf '%-11s %-7s %8.1f %12s\n' "$shape" $p "$(echo "$kb / 1024" | bc -l)" -
    else
      printf '%-11s %-7s %8.1f %12.1f\n' "$shape" $p "$(echo "$kb / 1024" | bc -l)" "$(echo "$kb * 1024 / $n" | bc -l)"
    fi
    if [ "$n" -le 100000 ]; then
      # Beside the result matrix, which holds the pass's 27 x M results.
      verdict "peak memory of $p $shape under 16 MB beside the results ($((kb / 1024)) MB)" \
        "$kb * 1024 < 16 * 1000000 + 27 * 4 * ${shape#*x}"
    else
      verdict "peak memory of $p $shape within 20 bytes per value ($(echo "$kb * 1024 / $n" | bc) B)" "$kb * 1024 <= 20 * $n"
    fi
  done
done
echo
printf '%s' "$verdicts"
