#!/usr/bin/env bash
# Writes the answers of workload W for a program and a shape:
#   w_answers.sh rovak|rovin N M [echo] > answers.txt
# the same study as ../shared/bench/w-<program>.txt (simulated Gaussian, all
# 27 statistics, echo and results on the screen off, results file on), with
# the F-ratio's groups N/2 + N/2. With "echo" option 1 stays on, so every
# value goes to the screen.
set -eu
program=$1 n=$2 m=$3 echo_on=${4:-}
half=$(( n / 2 - 1 ))
echo 2
[ "$program" = rovin ] && echo 1
printf '%s\n' "$n" "$m" 3
if [ "$echo_on" = echo ]; then printf '%s\n' y 6 y 8 n; else printf '%s\n' y 1 y 6 y 8 n; fi
printf '%s\n' w-results.dat 27
for code in $(seq 1 27); do
  echo "$code"
  case $code in
    21|23) echo 1.962 ;;
    25) printf '%s\n' 913.3 1088.5 ;;
    27) printf '%s\n' "$half" "$half" ;;
  esac
done
echo n
