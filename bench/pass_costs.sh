#!/usr/bin/env bash
# The cost of one simulation pass of each distribution in both programs,
# one build beside another (a worktree of an earlier commit, built):
#   bench/pass_costs.sh OLD_BUILD NEW_BUILD [rounds]   (default 3)
# Each pass is N = 1000 values times an M that takes about a second (ROVAK
# from --clock 13:07:42 with fewer than 18 million draws, so its stream does
# not repeat; ROVIN from seed 1), once with no statistics and once with the
# mean, median and standard deviation into a results file. Every round runs
# each pass with each build in turn; the figure is the least CPU time (user +
# system) of the rounds, and the ratio is NEW over OLD.
set -eu
old=$1 new=$2 rounds=${3:-3}
for dir in "$old" "$new"; do
  [ -x "$dir/rovak" ] && [ -x "$dir/rovin" ] || { echo "no rovak and rovin in $dir"; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# program code M, and the parameters each distribution asks
shapes="rovak 1 18000;rovak 2 6100;rovak 3 9000;rovak 4 10000;rovak 5 7100;rovak 6 11100
rovak 7 1400;rovak 8 2200;rovak 9 2200;rovak 10 2500;rovak 11 9000;rovak 12 3400;rovak 13 900
rovak 14 18000;rovak 15 5200;rovak 16 1800;rovak 17 4300;rovin 1 200000;rovin 2 7100
rovin 3 25000;rovin 4 16700;rovin 5 12500;rovin 6 18200;rovin 7 1400;rovin 8 3600;rovin 9 3600
rovin 10 3500;rovin 11 28600;rovin 12 5400;rovin 13 1200;rovin 14 100000;rovin 15 33300
rovin 16 15400;rovin 17 28600"
parameters() {
  case $1 in
    4 | 5) echo 2 ;;
    7) printf '%s\n' 2 1.5 ;;
    9) printf '%s\n' .1 3 ;;
    10 | 13 | 17) echo 3 ;;
    11) printf '%s\n' 0 1 ;;
    12) printf '%s\n' 2 3 ;;
    14 | 15) echo .3 ;;
    16) printf '%s\n' .3 10 ;;
  esac
}
answers() {  # program code M statistics(0|1)
  echo 2
  [ "$1" = rovin ] && echo 1
  printf '%s\n' 1000 "$3" "$2"
  parameters "$2"
  if [ "$4" = 1 ]; then
    printf '%s\n' y 1 y 6 y 8 n results.dat 3 1 2 11 n
  else
    printf '%s\n' y 1 y 5 y 6 n n
  fi
}

: > "$tmp/times"
for ((r = 1; r <= rounds; r++)); do
  echo "round $r, load $(cut -d' ' -f1-3 /proc/loadavg)"
  tr ';' '\n' <<< "$shapes" | while read -r program code m; do
    for statistics in 0 1; do
      answers "$program" "$code" "$m" "$statistics" > "$tmp/answers"
      args=()
      [ "$program" = rovak ] && args=(--clock 13:07:42)
      for build in old new; do
        dir=$old
        [ $build = new ] && dir=$new
        (cd "$tmp" && /usr/bin/time -f "%U %S" -o "$tmp/t" "$dir/$program" "${args[@]}" \
          < answers > /dev/null 2>&1 || true)
        echo "$program $code $statistics $build $(awk '{ print $1 + $2 }' "$tmp/t")" >> "$tmp/times"
      done
    done
  done
done
awk '
  { key = $1 " " $2 " " $3; if (!(key in seen)) { seen[key] = 1; order[++n] = key }
    t = $5 + 0; k = key " " $4; if (!(k in least) || t < least[k]) least[k] = t }
  END {
    printf "%-7s %4s %-6s %8s %8s %6s\n", "program", "code", "stats", "old_s", "new_s", "ratio"
    for (i = 1; i <= n; i++) {
      split(order[i], f, " "); o = least[order[i] " old"]; w = least[order[i] " new"]
      printf "%-7s %4d %-6s %8.2f %8.2f %6.3f\n", f[1], f[2], (f[3] ? "3" : "none"), o, w,
             (o > 0 ? w / o : 0)
    }
  }' "$tmp/times"
