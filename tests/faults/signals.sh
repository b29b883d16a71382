#!/usr/bin/env bash
# SIGINT, SIGTERM, SIGHUP and SIGQUIT in the middle of a long pass with the
# echo file and the printer on: the process ends within a second with status
# 130, 143, 129 or 131, and each file holds the complete CR LF lines written
# before the signal and nothing else: a beginning of what the whole pass
# would have written. With the values also on the screen (a file here), the
# screen holds every value the echo file holds: no screen text still
# buffered is lost.
#
# The long pass, N = 1000 and M = 2000, echoes every value to the printer
# and the echo file (monitor echo and analysis off). Its source is either a
# simulation (uniform values; the echo file must hold a beginning of what
# the printer holds) or a number file in the free format the programs
# write, so the echo file of the whole pass would be the source file itself
# and the printer its values.
#
# The same with the signal raised inside a write of the screen text (a
# preloaded write, so the moment is exact, not a matter of timing): the
# text being handed over is written once, whole.
#
# With standard output a pipe whose reader has stopped (a pager holding its
# page), each signal still ends the run within a second with its status,
# the echo file holding its completed lines: while the program waits for
# its source with screen text not yet written and the pipe already full (so
# the handler must give that text up), and while the program's own write of
# the screen waits on the pipe.
#
# Also: a source that never ends an item (/dev/full reads as NUL bytes
# forever) keeps its memory bounded and ends on SIGTERM.
#
# usage: signals.sh <directory of rovak and rovin> [<signal_in_screen_write module>]
set -u
bin_dir=$(cd "$1" && pwd)
preload=${2:+$(cd "$(dirname "$2")" && pwd)/$(basename "$2")}
[ -z "$preload" ] || [ -f "$preload" ] || { echo "no module $2"; exit 1; }
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

N=1000
M=2000
awk -v n=$N -v m=$M 'BEGIN {
  printf " %d \r\n %d \r\n", n, m
  for (i = 0; i < n * m; i++) {
    v = (i * 7919) % 2001 - 1000
    if (v < 0) printf "%d \r\n", v; else printf " %d \r\n", v
  }
}' > "$work/big.dat"
tail -n +3 "$work/big.dat" > "$work/values.dat"
# What the echo files of the stalled-pipe cases begin with.
cp "$work/big.dat" "$work/big.dat-or-fed-writing"
{ printf ' 1 \r\n 100000 \r\n'; for v in $(seq 50); do printf ' %d \r\n' "$v"; done; } \
  > "$work/big.dat-or-fed-waiting"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
lines_of() { [ -f "$1" ] && tr -cd '\n' < "$1" | wc -c || echo 0; }

# The file is a beginning of the reference made of complete CR LF lines.
check_prefix() {  # what file reference
  local what=$1 file=$2 reference=$3 size
  size=$(size_of "$file")
  if [ "$size" -gt 0 ]; then
    cmp -s -n "$size" "$file" "$reference" || fail "$what: not a beginning of what the pass writes"
    [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
      fail "$what: ends inside a line"
  fi
}

long_pass() {  # program signal status source [screen]
  local program=$1 signal=$2 expected=$3 source=$4 on_screen=${5:-}
  local dir="$work/$program-$signal-$source$on_screen" what="$program $signal, $source source${on_screen:+, values on the screen}"
  mkdir "$dir"
  if [ "$source" = file ]; then
    ln -s ../big.dat "$dir/big.dat"
    printf '%s\n' 1 big.dat > "$dir/input"
  else
    # Uniform samples of the same size; ROVIN asks for its seed first.
    { echo 2; [ "$program" = rovin ] && echo 7; printf '%s\n' $N $M 1; } > "$dir/input"
  fi
  if [ -n "$on_screen" ]; then
    printf '%s\n' y 2 y 3 y 5 n e.dat >> "$dir/input"
  else
    printf '%s\n' y 1 y 2 y 3 y 5 n e.dat >> "$dir/input"
  fi
  (cd "$dir" && exec "$bin_dir/$program" < input > screen 2> stderr) &
  pid=$!
  # Signal once the echo file has a good part of its content.
  for _ in $(seq 1000); do
    [ "$(size_of "$dir/e.dat")" -ge 200000 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  local start
  start=$(now_ms)
  kill -s "$signal" "$pid" 2>/dev/null || fail "$what: the pass had ended before the signal"
  wait "$pid"
  local status=$?
  local took=$(($(now_ms) - start))
  pid=""
  [ "$status" = "$expected" ] || fail "$what: status $status, expected $expected"
  [ "$took" -le 1000 ] || fail "$what: took $took ms to end"
  if [ "$source" = file ]; then
    check_prefix "$what: echo file" "$dir/e.dat" "$work/big.dat"
    check_prefix "$what: printer" "$dir/printer.txt" "$work/values.dat"
  else
    # The values are random: the printer must hold number lines, and the
    # echo file its header and a beginning of the printer's values.
    check_prefix "$what: printer" "$dir/printer.txt" "$dir/printer.txt"
    grep -qvE '^[ -][0-9.]+(E[+-][0-9]+)? '$'\r''$' "$dir/printer.txt" && fail "$what: printer holds other lines"
    { printf ' %d \r\n %d \r\n' $N $M; cat "$dir/printer.txt"; } > "$dir/expected-echo"
    check_prefix "$what: echo file" "$dir/e.dat" "$dir/expected-echo"
  fi
  # Each sample goes to the printer, then to the echo file.
  local e p
  e=$(($(lines_of "$dir/e.dat") - 2))
  p=$(lines_of "$dir/printer.txt")
  [ "$p" -lt $((N * M)) ] || fail "$what: the pass was complete before the signal"
  if ! { [ $((e % N)) = 0 ] && [ "$p" -ge "$e" ] && [ "$p" -le $((e + N)) ]; } &&
     ! { [ $((p % N)) = 0 ] && [ "$e" -le "$p" ] && [ "$e" -ge $((p - N)) ]; }; then
    fail "$what: echo file ($e values) and printer ($p values) disagree"
  fi
  [ -n "$on_screen" ] && screen_holds_the_echo "$what" "$dir" "$e"
  echo "$what: status $status after $took ms; echo file $e values, printer $p values"
}

# The screen's value lines begin with every value of the echo file.
screen_holds_the_echo() {  # what dir echoed
  local what=$1 dir=$2 e=$3 shown
  grep -aE '^[ -][0-9.]+(E[+-][0-9]+)? $' "$dir/screen" > "$dir/screen-values"
  tail -n +3 "$dir/e.dat" | tr -d '\r' > "$dir/echo-values"
  shown=$(wc -l < "$dir/screen-values")
  [ "$shown" -ge "$e" ] && cmp -s -n "$(size_of "$dir/echo-values")" "$dir/echo-values" "$dir/screen-values" ||
    fail "$what: the screen shows $shown values, not every one of the $e the echo file holds"
}

# A simulation pass with its values on the screen (a file), the signal
# raised inside the screen write that follows its first 200 KB.
signal_in_screen_write() {  # program signal status
  local program=$1 signal=$2 expected=$3 dir="$work/$1-$2-in-screen-write"
  local what="$program $signal inside a screen write"
  mkdir "$dir"
  { echo 2; [ "$program" = rovin ] && echo 7; printf '%s\n' $N $M 1 y 2 y 3 y 5 n e.dat; } > "$dir/input"
  (cd "$dir" && WB_SIGNAL_NUMBER=$(kill -l "$signal") WB_SIGNAL_AFTER_SCREEN_BYTES=200000 \
     ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 LD_PRELOAD="$preload" \
     exec "$bin_dir/$program" < input > screen 2> stderr)
  local status=$? e
  [ "$status" = "$expected" ] || fail "$what: status $status, expected $expected"
  e=$(($(lines_of "$dir/e.dat") - 2))
  [ "$e" -gt 0 ] || fail "$what: the echo file holds no values"
  screen_holds_the_echo "$what" "$dir" "$e"
  echo "$what: status $status; echo file $e values, screen $(wc -l < "$dir/screen-values") values"
}

# Waits at most 3 s for the process to end, then kills it: sets status and
# took (milliseconds since start).
bounded_wait() {  # start_ms
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    status=killed
  else
    wait "$pid"
    status=$?
  fi
  took=$(($(now_ms) - $1))
  pid=""
}

stalled_pipe() {  # program signal status moment (waiting | writing)
  local program=$1 signal=$2 expected=$3 moment=$4 dir="$work/$1-$2-stalled-$4"
  local what="$program $signal, screen a stalled pipe, $moment" start lines
  mkdir "$dir"
  mkfifo "$dir/out"
  # The test holds the pipe's read end and never reads from it.
  exec 5<> "$dir/out"
  if [ "$moment" = waiting ]; then
    # The values, one a sample, come from a FIFO the test feeds.
    mkfifo "$dir/source"
    exec 6<> "$dir/source"
    printf ' 1 \r\n 100000 \r\n' >&6
    # Values on the screen, the echo file on, no analysis.
    printf '%s\n' 1 source y 3 y 5 n e.dat > "$dir/input"
  else
    ln -s ../big.dat "$dir/source"
    printf '%s\n' 1 source y 3 y 5 n e.dat > "$dir/input"
  fi
  (cd "$dir" && exec "$bin_dir/$program" < input > out 2> stderr) &
  pid=$!
  for _ in $(seq 500); do [ -f "$dir/e.dat" ] && break; sleep 0.01; done
  if [ "$moment" = waiting ]; then
    # The pass has begun: fill what room the pipe has left, then 50 values
    # whose screen text the program holds while it waits for the 51st.
    dd if=/dev/zero of="$dir/out" oflag=nonblock conv=notrunc bs=4096 count=64 2>/dev/null
    dd if=/dev/zero of="$dir/out" oflag=nonblock conv=notrunc bs=1 count=4096 2>/dev/null
    for v in $(seq 50); do printf ' %d \r\n' "$v" >&6; done
    for _ in $(seq 500); do [ "$(lines_of "$dir/e.dat")" -ge 52 ] && break; sleep 0.01; done
    [ "$(lines_of "$dir/e.dat")" = 52 ] || fail "$what: the echo file never held the 50 values"
  else
    # The screen text fills the pipe and the program's write waits on it.
    for _ in $(seq 500); do grep -q pipe_write "/proc/$pid/wchan" 2>/dev/null && break; sleep 0.01; done
    grep -q pipe_write "/proc/$pid/wchan" 2>/dev/null || fail "$what: the screen write never waited"
  fi
  start=$(now_ms)
  kill -s "$signal" "$pid" 2>/dev/null || fail "$what: the program had ended before the signal"
  bounded_wait "$start"
  exec 5<&- 6<&-
  [ "$status" = "$expected" ] || fail "$what: status $status, expected $expected"
  [ "$took" -le 1000 ] || fail "$what: took $took ms to end"
  check_prefix "$what: echo file" "$dir/e.dat" "$work/big.dat-or-fed-$moment"
  echo "$what: status $status after $took ms; echo file $(($(lines_of "$dir/e.dat") - 2)) values"
}

endless_item() {  # program
  local program=$1 dir="$work/$1-endless" rss peak=0
  mkdir "$dir"
  ln -s /dev/full "$dir/full"
  printf '%s\n' 1 full > "$dir/input"
  (cd "$dir" && exec "$bin_dir/$program" < input > screen 2> stderr) &
  pid=$!
  for _ in $(seq 75); do
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ -n "$rss" ] && [ "$rss" -gt "$peak" ] && peak=$rss
    if [ "${rss:-0}" -gt 262144 ]; then
      kill -KILL "$pid"
      wait "$pid"
      pid=""
      fail "$program: reading an endless item took more than 256 MiB"
      return
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid"
    local status=$?
    [ "$status" = 143 ] || fail "$program: endless item: status $status after SIGTERM"
  else
    wait "$pid"
    fail "$program: endless item: ended by itself with status $? ($(tail -3 "$dir/screen" | tr '\n' '/'))"
  fi
  pid=""
  echo "$program endless item: peak resident memory $((peak / 1024)) MiB"
}

for program in rovak rovin; do
  for source in file simulation; do
    long_pass "$program" INT 130 $source
    long_pass "$program" TERM 143 $source
    long_pass "$program" HUP 129 $source screen
    long_pass "$program" QUIT 131 $source screen
  done
  for moment in waiting writing; do
    stalled_pipe "$program" INT 130 $moment
    stalled_pipe "$program" TERM 143 $moment
    stalled_pipe "$program" HUP 129 $moment
    stalled_pipe "$program" QUIT 131 $moment
  done
  if [ -n "$preload" ]; then
    signal_in_screen_write "$program" HUP 129
    signal_in_screen_write "$program" TERM 143
  fi
  endless_item "$program"
done
[ "$failures" = 0 ] && echo "signal checks passed"
exit "$failures"
