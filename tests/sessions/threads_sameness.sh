#!/usr/bin/env bash
# Samplings on several threads give exactly what one thread gives: whole
# sessions run with WORKBENCH_THREADS=1 and with each count of
# THREAD_COUNTS (default "2 7 16"), and the screen, standard error, exit
# status, printer, every file each run leaves and the draws file of
# WORKBENCH_DRAWS must be the same bytes.
#
# The sessions: a pass for every distribution of the edition, each followed
# by a memory pass, with all 27 statistics in several orders, results and
# echo files, the printer and the screen; the F-ratio leaving N below, at
# and above the sample size; the file source; re-expression; passes that
# must stay on one thread (histogram, N not whole, no source); a source
# file cut short, a file size limit met in mid-pass, a printer on a full
# device; ROVAK streams that enter a cycle (the notice with its draw and
# sampling, geometric values on a known cycle, Poisson on the fixed point)
# and a ROVIN pass beyond the generator's period; the long stream
# (--generator philox) of both; every transcript case's answers. Then SIGINT in the
# middle of a long pass: status 130, and every file and the screen a
# beginning, made of whole lines, of what the whole pass writes; and SIGINT
# while a large results file is written, the same for that file.
#
# usage: threads_sameness.sh <directory of rovak and rovin> [transcript cases directory]
set -u
bin_dir=$(cd "$1" && pwd)
cases_dir=${2:-}
thread_counts=${THREAD_COUNTS:-2 7 16}
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
sessions=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ------------------------------------------------------------ the answers

# The options carry over from pass to pass; `options` toggles what differs
# from the wanted table ("ynnnyynn" is the default).
current=ynnnyynn
input=""
emit() { printf '%s\n' "$@" >> "$input"; }
start_session() {  # name
  input="$work/$1.input"
  : > "$input"
  current=ynnnyynn
}
options() {  # wanted table
  local k
  for k in 1 2 3 4 5 6 7 8; do
    if [ "${1:k-1:1}" != "${current:k-1:1}" ]; then emit y "$k"; fi
  done
  emit n
  current=$1
}
on() { [ "${current:$1-1:1}" = y ]; }

# The statistics and what each asks: t for 21 and 23, both chi-square
# quantiles for 25, both degrees of freedom for 27 (from $df).
df="4 4"
choices() {  # codes...
  emit $#
  local code
  for code in "$@"; do
    emit "$code"
    case $code in
      21) emit 2.0 ;;
      23) emit 1.96 ;;
      25) emit 3.0 20.0 ;;
      27) emit $df ;;
    esac
  done
}

# After the source set-up: the option table, the echo file, the
# re-expression, the analysis set-up.
rest_of_pass() {  # table echo-name results-name codes...
  local table=$1 echo_name=$2 results_name=$3
  shift 3
  options "$table"
  if on 3; then emit "$echo_name"; fi
  if on 4; then emit 1 0.5 2; fi  # linear: (x - 0.5) * 2
  if on 5; then
    if on 8; then emit "$results_name"; fi
    choices "$@"
  fi
}

program=""
simulation() {  # N M distribution parameters...
  emit 2
  [ "$program" = rovin ] && emit 4711
  emit "$1" "$2" "$3"
  shift 3
  [ $# -gt 0 ] && emit "$@"
  return 0
}
from_file() { emit 1 "$1"; }
from_memory() { emit 4; }
again() { emit y; }
finish() { emit n; }

all_codes=$(seq 1 27)
reversed_codes=$(seq 27 -1 1)
shuffled_codes="12 27 3 22 9 1 17 24 6 14 20 25 2 11 19 8 26 5 15 23 10 13 4 18 21 7 16"

# Parameters that each distribution asks, by code.
parameters() {
  case $1 in
    4 | 5) echo 2 ;;
    7) echo "1.5 2" ;;
    9) echo "0.1 3" ;;
    10) echo 3 ;;
    11) echo "1.5 2" ;;
    12) echo "2 3" ;;
    13) echo 5 ;;
    14 | 15) echo 0.3 ;;
    16) echo "0.3 8" ;;
    17) echo 4 ;;
    *) echo "" ;;
  esac
}

# ------------------------------------------------------------- the runs

# Runs a session with each thread count in a directory of its own (files of
# the setup directory copied in); compares each with the one-thread run.
# Extra arguments go before the program (e.g. a ulimit through bash -c).
run_session() {  # name program expected-status [program arguments...]
  local name=$1 prog=$2 expected=$3
  shift 3
  local t dir status wrap=()
  # A file size limit for the session's files, when `limit` is set.
  [ -n "${limit:-}" ] && wrap=(bash -c 'ulimit -f "$0"; exec "$@"' "$limit")
  sessions=$((sessions + 1))
  for t in 1 $thread_counts; do
    dir="$work/$name/t$t"
    mkdir -p "$dir"
    [ -d "$work/setup" ] && cp -a "$work/setup/." "$dir/"
    (cd "$dir" && WORKBENCH_THREADS=$t WORKBENCH_DRAWS=.draws timeout 300 "${wrap[@]}" \
       "$bin_dir/$prog" "$@" < "$work/$name.input" > .screen 2> .stderr)
    echo $? > "$dir/.status"
  done
  status=$(cat "$work/$name/t1/.status")
  [ -n "${VERBOSE:-}" ] && echo "$name: status $status, $(grep -c . "$work/$name/t1/.screen") screen lines, files: $(cd "$work/$name/t1" && ls | tr '\n' ' ')$(grep -h 'in module' "$work/$name/t1/.screen")"
  [ "$status" = "$expected" ] || fail "$name: one thread ended with status $status, not $expected: $(tail -2 "$work/$name/t1/.screen" | tr '\n' '/') $(head -2 "$work/$name/t1/.stderr")"
  for t in $thread_counts; do
    local difference
    difference=$(diff -rq "$work/$name/t1" "$work/$name/t$t" 2>&1)
    if [ -n "$difference" ]; then
      fail "$name: $t threads differ from one: $(echo "$difference" | head -3 | tr '\n' ' ')"
      echo "$difference" | grep -o "t1/[^ ]*" | head -2 | while read -r f; do
        cmp "$work/$name/$f" "$work/$name/t$t/${f#t1/}" | head -1
      done
    fi
  done
  rm -rf "$work/$name"
}

clock_for() { [ "$1" = rovak ] && echo "--clock 13:07:42"; }

# A number file of N = 50 and M = 10 that ends in its eighth sample.
awk 'BEGIN { printf " 50 \r\n 10 \r\n"; for (i = 0; i < 7 * 50 + 20; i++) printf " %d \r\n", (i * 37) % 101 - 50 }' > "$work/short.dat"
awk 'BEGIN { printf " 50 \r\n 8 \r\n"; for (i = 0; i < 8 * 50; i++) printf " %.3f \r\n", ((i * 7919) % 2001 - 1000) / 7 }' > "$work/data.dat"

for program in rovak rovin; do
  clock=$(clock_for $program)

  # Every distribution, each pass followed by a memory pass; the options,
  # orders and F-ratio change from pass to pass.
  start_session "$program-distributions"
  tables=(ynynyynn ynnnyyny yyynyyyy nnnnyyny ynyyyyny)
  orders=("$all_codes" "$reversed_codes" "$shuffled_codes")
  for code in $(seq 1 17); do
    table=${tables[$((code % 5))]}
    # The F-ratio: N1 + N2 = 20 of N = 40, then all of it.
    if [ $((code % 2)) = 0 ]; then df="9 9"; else df="19 19"; fi
    simulation 40 12 "$code" $(parameters "$code")
    rest_of_pass "$table" "echo-$code.dat" "res-$code.dat" ${orders[$((code % 3))]}
    again
    from_memory
    rest_of_pass ynnnyyny "" "mem-$code.dat" 1 2 6 10 11 27
    again
  done
  df="4 4"
  # The slash and the exponential at N = 1000, all codes, every output on.
  simulation 1000 30 8
  rest_of_pass yyyyyyyy big-echo.dat big-res.dat $all_codes
  again
  simulation 1000 30 4 0.5
  rest_of_pass nnnnyyny "" big-res2.dat $shuffled_codes
  finish
  run_session "$program-distributions" $program 0 $clock

  # The same passes on the long stream, every sampling from counters of its
  # own; then counts whose draws are known only as they are drawn, at
  # sizes that spread over the threads.
  cp "$work/$program-distributions.input" "$work/$program-long-stream.input"
  run_session "$program-long-stream" $program 0 $clock --generator philox --key 12345678901234567890
  start_session "$program-long-stream-counts"
  simulation 500 300 15 0.01
  rest_of_pass nnnnyyny "" counts-geometric.dat 1 2 11 16
  again
  simulation 200 300 17 150
  rest_of_pass nnnnyyny "" counts-poisson.dat $shuffled_codes
  finish
  run_session "$program-long-stream-counts" $program 0 --generator philox

  # The F-ratio: groups beyond the sample (N1 + N2 above N), of a size not
  # whole, first in the list; N not whole; a histogram; no source at all;
  # the file source with echo; a memory pass with results on.
  start_session "$program-one-thread-passes"
  df="30 30"
  simulation 40 10 3
  rest_of_pass ynnnyyny "" res-a.dat 27 1 2 11 13 16
  again
  df="4.5 5"
  simulation 40 10 11 1 2
  rest_of_pass ynnnyyny "" res-b.dat 27 $all_codes
  again
  df="9 9"
  simulation 20.5 10 3
  rest_of_pass ynnnyyny "" res-c.dat $all_codes
  again
  simulation 30 6 1
  rest_of_pass ynnnyyny "" res-d.dat 1 28 2
  for _ in 1 2 3 4 5 6; do emit n; done
  again
  emit 7
  rest_of_pass ynnnyyny "" res-e.dat 1 2 27
  again
  from_file data.dat
  rest_of_pass nyyyyyyy file-echo.dat res-f.dat $reversed_codes
  again
  from_memory
  rest_of_pass ynnnyyny "" res-g.dat 1 2 3
  again
  from_file res-g.dat
  rest_of_pass ynnnyyny "" res-h.dat 19 20 21 22
  finish
  mkdir -p "$work/setup"
  cp "$work/data.dat" "$work/setup/"
  run_session "$program-one-thread-passes" $program 0 $clock

  # A source file that ends in its eighth sample, with the screen, printer
  # and echo file on: the fatal report follows the seventh sampling.
  start_session "$program-short-source"
  df="24 24"
  from_file short.dat
  rest_of_pass yyynyyyy short-echo.dat short-res.dat 1 2 10 27
  cp "$work/short.dat" "$work/setup/"
  run_session "$program-short-source" $program 1 $clock

  # A file size limit met in mid-pass by the echo file and the printer.
  start_session "$program-size-limit"
  simulation 200 40 3
  rest_of_pass nyynyyyy limited-echo.dat limited-res.dat $all_codes
  limit=40 run_session "$program-size-limit" $program 1 $clock

  # The same limit met by the results file alone, after the loop.
  start_session "$program-results-limit"
  simulation 100 400 3
  rest_of_pass nnnnynny "" limited-res.dat $all_codes
  limit=40 run_session "$program-results-limit" $program 1 $clock

  # The printer on a full device.
  start_session "$program-printer-full"
  simulation 100 20 1
  rest_of_pass ynnnyyyn "" "" 1 2 3
  ln -s /dev/full "$work/setup/printer.txt"
  run_session "$program-printer-full" $program 1 $clock
  rm -f "$work/setup/printer.txt"
done

# ROVAK streams that repeat: from 09:28:24 the stream reaches a fixed point
# at draw 84,629 (the notice; geometric values Inf on the known cycle;
# Poisson's single product stalls there).
program=rovak
start_session rovak-cycles
simulation 2000 60 15 0.05
rest_of_pass nnnnyyny "" geo.dat 1 2 16
again
simulation 1000 100 17 110
rest_of_pass nnnnyyny "" poi.dat 1 16
again
simulation 1000 60 3
rest_of_pass nnnnyyny "" gauss.dat $all_codes
finish
run_session rovak-cycles rovak 0 --clock 09:28:24

# From 13:25:00 the stream enters a cycle of 77,019 draws at draw 39,330: the
# notice names draw 116,349 and its sampling, for samples drawn on copies of
# the generator (uniform) and on the main thread (geometric).
start_session rovak-short-cycle
simulation 200 1000 1
rest_of_pass nnnnyyny "" uni.dat 1 2 16
again
simulation 2000 100 15 0.3
rest_of_pass nnnnyyny "" geo.dat 1 2 16
finish
run_session rovak-short-cycle rovak 0 --clock 13:25:00

# A ROVIN pass that draws more than its period (the notice on stderr).
program=rovin
start_session rovin-period
simulation 10000 1700 1
rest_of_pass nnnnyyny "" period.dat 1 7
finish
run_session rovin-period rovin 0

# Every transcript case's answers, program and arguments.
if [ -n "$cases_dir" ]; then
  for case_dir in "$cases_dir"/*/; do
    name=transcript-$(basename "$case_dir")
    [ -f "$case_dir/faketime" ] && continue  # the time of day is the case's; --clock cases run
    cp "$case_dir/input" "$work/$name.input" 2>/dev/null || : > "$work/$name.input"
    rm -rf "$work/setup"
    [ -d "$case_dir/setup" ] && cp -a "$case_dir/setup" "$work/setup"
    args=()
    [ -f "$case_dir/args" ] && mapfile -t args < "$case_dir/args"
    expected=0
    [ -f "$case_dir/status" ] && expected=$(cat "$case_dir/status")
    run_session "$name" "$(cat "$case_dir/program")" "$expected" "${args[@]}"
  done
  rm -rf "$work/setup"
fi

# ----------------------------------------------------------------- SIGINT

# The long pass with screen, printer, echo and results files on.
prefix_of() {  # what file reference
  local size
  size=$(stat -c %s "$2" 2>/dev/null || echo 0)
  [ "$size" -gt 0 ] || return 0
  cmp -s -n "$size" "$2" "$3" || fail "$1: not a beginning of what the whole pass writes"
  case $(basename "$2") in
    .screen) ;;
    *) [ "$(tail -c 2 "$2" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "$1: ends inside a line" ;;
  esac
}
for program in rovak rovin; do
  clock=$(clock_for $program)
  start_session "$program-sigint"
  simulation 1000 1500 3
  rest_of_pass yyynyyyy int-echo.dat int-res.dat $all_codes
  reference="$work/$program-reference"
  mkdir -p "$reference"
  (cd "$reference" && WORKBENCH_THREADS=1 "$bin_dir/$program" $clock < "$work/$program-sigint.input" > .screen 2>/dev/null)
  for t in 1 $thread_counts; do
    dir="$work/$program-sigint-t$t"
    mkdir -p "$dir"
    (cd "$dir" && exec env WORKBENCH_THREADS=$t "$bin_dir/$program" $clock < "$work/$program-sigint.input" > .screen 2> .stderr) &
    pid=$!
    # Once the pass has written a few samplings, the signal.
    for _ in $(seq 200); do
      [ "$(stat -c %s "$dir/int-echo.dat" 2>/dev/null || echo 0)" -gt 200000 ] && break
      sleep 0.05
    done
    kill -INT "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    pid=""
    [ "$status" = 130 ] || fail "$program SIGINT with $t threads: status $status"
    [ -s "$dir/int-echo.dat" ] || fail "$program SIGINT with $t threads: nothing echoed"
    for f in .screen printer.txt int-echo.dat int-res.dat; do
      [ -f "$dir/$f" ] && prefix_of "$program SIGINT with $t threads, $f" "$dir/$f" "$reference/$f"
    done
    rm -rf "$dir"
  done
  rm -rf "$reference"
done

# SIGINT while the results file is written, its lines made on the pool's
# threads: status 130, and the file a beginning, made of whole lines, of the
# whole file. The writing is short, so a signal that comes after it (the
# run complete, status 0, the whole file) is tried again, up to five times.
for program in rovak rovin; do
  clock=$(clock_for $program)
  start_session "$program-results-sigint"
  simulation 10 50000 3
  rest_of_pass nnnnynny "" big-res.dat $all_codes
  finish
  reference="$work/$program-results-reference"
  mkdir -p "$reference"
  (cd "$reference" && WORKBENCH_THREADS=1 "$bin_dir/$program" $clock < "$work/$program-results-sigint.input" > /dev/null 2>&1)
  for t in 1 $thread_counts; do
    landed=""
    for _ in 1 2 3 4 5; do
      dir="$work/$program-results-sigint-t$t"
      rm -rf "$dir"
      mkdir -p "$dir"
      (cd "$dir" && exec env WORKBENCH_THREADS=$t "$bin_dir/$program" $clock < "$work/$program-results-sigint.input" > /dev/null 2>&1) &
      pid=$!
      # The file opens right after the loop: the signal comes as it is written.
      while kill -0 "$pid" 2>/dev/null && [ ! -e "$dir/big-res.dat" ]; do :; done
      kill -INT "$pid" 2>/dev/null
      wait "$pid"
      status=$?
      pid=""
      case $status in
        0) cmp -s "$dir/big-res.dat" "$reference/big-res.dat" ||
             fail "$program results SIGINT with $t threads: a whole run wrote another file" ;;
        130) landed=1
             prefix_of "$program results SIGINT with $t threads" "$dir/big-res.dat" "$reference/big-res.dat"
             break ;;
        *) fail "$program results SIGINT with $t threads: status $status"; break ;;
      esac
    done
    [ -n "$landed" ] || fail "$program results SIGINT with $t threads: no signal came while the file was written"
    rm -rf "$dir"
  done
  rm -rf "$reference"
done

[ "$failures" = 0 ] && echo "threads sameness: $sessions sessions with 1, ${thread_counts// /, } threads, every byte the same; SIGINT keeps whole lines"
exit "$failures"
