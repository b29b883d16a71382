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
  if [ -n "$preload" ]; then
    signal_in_screen_write "$program" HUP 129
    signal_in_screen_write "$program" TERM 143
  fi
  endless_item "$program"
done
[ "$failures" = 0 ] && echo "signal checks passed"
exit "$failures"
