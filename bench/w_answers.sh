#!/usr/bin/env bash
# Writes the answers of workload W for a program and a shape:
#   w_answers.sh rovak|rovin N M [echo] [more] > answers.txt
# the same study as ../shared/bench/w-<program>.txt (simulated Gaussian, all
# 27 statistics, echo and results on the screen off, results file
# w-results.dat on), with the F-ratio's groups N/2 + N/2. With "echo"
# option 1 stays on, so every value goes to the screen. With "more" the
# answer to "do you wish to continue" is left out, for a caller whose
# session goes on.
set -eu
program=$1 n=$2 m=$3
shift 3
echo_on="" more=""
for word in "$@"; do
  case $word in
    echo) echo_on=1 ;;
    more) more=1 ;;
    *) echo "w_answers.sh: unknown word $word" >&2; exit 2 ;;
  esac
done
half=$(( n / 2 - 1 ))
echo 2
[ "$program" = rovin ] && echo 1
printf '%s\n' "$n" "$m" 3
if [ -n "$echo_on" ]; then printf '%s\n' y 6 y 8 n; else printf '%s\n' y 1 y 6 y 8 n; fi
printf '%s\n' w-results.dat 27
for code in $(seq 1 27); do
  echo "$code"
  case $code in
    21|23) echo 1.962 ;;
    25) printf '%s\n' 913.3 1088.5 ;;
    27) printf '%s\n' "$half" "$half" ;;
  esac
done
[ -n "$more" ] || echo n
