#!/usr/bin/env bash
# Sizes the machine could never hold, one table row each: a sample buffer for
# N from the simulation source, and the result matrix of a pass of M
# samplings and K statistics. Beyond the process's limits (ulimit -v, -d) or
# beyond the machine's memory plus swap, both programs must end with the
# fatal "Out of memory" (status 1) at once: the buffer before any value is
# drawn, the matrix at its first growth (sampling 1001), the echo file
# keeping every line written before. Under overcommit the system would
# promise the room and end the run later without a word.
#
# usage: memory_bound.sh <directory of rovak and rovin>
# WB_SANITIZED=1: skip the rows under ulimit (the sanitizer runtime maps
# far more address space than any small limit allows).
set -u
bin_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
rows=0
runs=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The machine's memory plus swap, in bytes.
machine=$(awk '/^(MemTotal|SwapTotal):/ { kib += $2 } END { printf "%.0f", kib * 1024 }' /proc/meminfo)
# Beyond it: a buffer of 1.25 times it, a matrix of six rows twice it.
n_beyond=$(awk -v m="$machine" 'BEGIN { printf "%.0f", m * 1.25 / 4 }')
m_beyond=$(awk -v m="$machine" 'BEGIN { printf "%.0f", m * 2 / (4 * 6) }')

# row NAME LIMIT N M ECHOED
#   LIMIT   "ulimit -v KiB", "ulimit -d KiB" or "-" for none
#   N, M    the simulation's sample size and number of samplings
#   ECHOED  values the echo file must hold after the report
# The pass: uniform values, input neither shown nor analysed on screen,
# the echo file e.dat, and K = 6 (the mean six times) stored for memory.
row() {
  local name=$1 limit=$2 n=$3 m=$4 echoed=$5
  rows=$((rows + 1))
  if [ "$limit" != - ] && [ "${WB_SANITIZED:-0}" = 1 ]; then
    echo "skipped under the sanitizers: $name"
    return
  fi
  local program
  for program in rovak rovin; do
    runs=$((runs + 1))
    local dir="$work/run"
    rm -rf "$dir" && mkdir "$dir"
    local seed=()
    [ "$program" = rovin ] && seed=(7)
    printf '%s\n' 2 "${seed[@]}" "$n" "$m" 1 y 1 y 3 y 6 n e.dat 6 1 1 1 1 1 1 n > "$work/input"
    (
      cd "$dir" || exit 99
      [ "$limit" != - ] && { $limit || exit 99; }
      exec timeout 20 "$bin_dir/$program" < "$work/input" > "$work/screen" 2> "$work/stderr"
    )
    local status=$?
    local what="$program: $name"
    local module
    module=$(printf '%-8s' "$(echo "$program" | tr a-z A-Z)")
    [ "$status" = 1 ] || { fail "$what: status $status, expected 1; $(head -c 300 "$work/stderr")"; continue; }
    local expected
    expected=$(printf '\n%s\n\nHit any key to return to system\n_' "Out of memory in module $module at address 1A10:02F0")
    [ "$(tail -c $((${#expected} - 1)) "$work/screen"; echo _)" = "$expected" ] ||
      fail "$what: screen does not end with the report:$(tail -4 "$work/screen" | sed 's/^/ | /')"
    # The header (N, M) and one line for each value echoed, every line whole.
    local lines
    lines=$(grep -c $'\r$' "$dir/e.dat")
    [ "$lines" = $((2 + echoed)) ] && [ "$(tail -c 2 "$dir/e.dat" | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
      fail "$what: echo file holds $lines lines, expected $((2 + echoed))"
  done
}

row "sample buffer beyond ulimit -v" "ulimit -v 400000" 2e8 1 0
row "sample buffer beyond ulimit -d" "ulimit -d 400000" 2e8 1 0
row "sample buffer beyond the machine's memory and swap" - "$n_beyond" 1 0
row "result matrix beyond ulimit -v" "ulimit -v 400000" 1 1e8 1001
row "result matrix beyond the machine's memory and swap" - 1 "$m_beyond" 1001

echo "$rows memory rows, $runs runs, $failures failures"
[ "$failures" = 0 ]
