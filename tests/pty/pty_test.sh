#!/usr/bin/env bash
# Drives both programs in a real pseudo-terminal (tmux, 80x25 unless said):
# the banner's place, line editing, completion and history, the wrap at
# column 80, the fatal error report's single unechoed key (also after Ctrl-Z
# and fg), rows 1..R-1 as the scrolling region with row R kept for the status
# line of a sampling loop (on 80x24, 80x25 and 120x40, and after a stop or a
# change of size in the middle of the loop), and after every way out (normal
# end, end of input, the report, Ctrl-C, Ctrl-\, SIGTERM, SIGHUP) the exit
# status, the terminal's mode and a screen that scrolls whole again.
#
# Every wait polls the screen, so a loaded machine only makes it slower.
set -u
source "$(dirname "$0")/../../cmake/packages.sh"
need tmux pgrep
bin_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
socket=""
starts=0
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The terminal's size, columns x rows; row $rows is the status row.
columns=80
rows=25
screen() { tmux -L "$socket" capture-pane -p -t run 2>/dev/null; }
row() { screen | sed -n "$1p"; }
keys() { tmux -L "$socket" send-keys -t run "$@"; }
# The last row belongs to the status line: the dialogue never writes it.
last_row_free() {
  local text
  text=$(row "$rows")
  [ -z "$text" ] || fail "$what: row $rows holds '$text'"
}
# Waits until the screen shows the text (at most 30 s); with -x, as a row
# of its own.
wait_for_text() {  # [-x] text
  local whole=""
  [ "$1" = -x ] && whole=x && shift
  for _ in $(seq 300); do
    screen | grep -q${whole}F -- "$1" && return 0
    sleep 0.1
  done
  fail "$what: never saw '$1'"; screen; return 1
}
# The same, then checks the last row.
wait_for() { wait_for_text "$1" && last_row_free; }

# A tmux server of its own for every start, the last one's gone.
new_server() {
  [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null
  starts=$((starts + 1))
  socket="wbpty$$-$starts"
  rm -f "$work/after"
}
# Runs a shell command in a new tmux server; when it ends, the shell records
# its status and the terminal's mode, then writes 30 lines and LAST, which
# lands in row 25 only when the whole screen scrolls again.
launch() {  # command
  new_server
  tmux -L "$socket" new-session -d -s run -x "$columns" -y "$rows" \
    "trap '' INT QUIT; cd '$work' && $1; echo \"status=\$?\" > after; stty -a >> after; printf 'x\n%.0s' \$(seq 30); printf LAST; sleep 60"
}
# A shell with job control in a new tmux server, so that Ctrl-Z stops a
# job and fg continues it; job.sh, run there, ends as launch's command does.
launch_shell() {  # command of the job
  new_server
  printf '%s\n' "$1" 'echo "status=$?" > after; stty -a >> after' \
    "printf 'x\n%.0s' \$(seq 30); printf LAST" > "$work/job.sh"
  tmux -L "$socket" new-session -d -s run -x "$columns" -y "$rows" \
    "cd '$work' && PS1='shell> ' bash --norc --noprofile -i"
  wait_for "shell>"
  keys "bash job.sh" Enter
}
# Starts a program with a home and a state directory of the test's own
# (or the given settings instead of the state directory).
start() {  # program [VAR=value...]
  program=$1
  shift
  local settings="XDG_STATE_HOME='$work/state'"
  [ $# -gt 0 ] && settings="$*"
  launch "env -u XDG_STATE_HOME INPUTRC=/dev/null HOME='$work/home' $settings '$bin_dir/$program'"
}
program_pid() {
  local shell_pid
  shell_pid=$(tmux -L "$socket" display -p -t run '#{pane_pid}')
  for _ in $(seq 100); do
    pgrep -P "$shell_pid" -x "$program" && return 0
    sleep 0.1
  done
  return 1
}
# Waits until the terminal is in the report's single-key mode (not
# canonical), so the typed-ahead input has been discarded and a key sent now
# is the key read.
wait_key_read() {
  local tty
  tty=$(tmux -L "$socket" display -p -t run '#{pane_tty}')
  for _ in $(seq 300); do
    stty -a -F "$tty" 2>/dev/null | tr ' ;' '\n\n' | grep -qx -- -icanon && return 0
    sleep 0.1
  done
  fail "$what: the report's key read never began"; return 1
}
# From the first question to the fatal report's key read: a file that
# does not exist.
reach_report_key() {
  wait_for "input choice"
  keys 1 Enter
  wait_for "file name= ?"
  keys nothing-here.dat Enter
  wait_for "Hit any key to return to system"
  wait_key_read
}
wait_end() {
  for _ in $(seq 300); do [ -s "$work/after" ] && grep -q 'icanon' "$work/after" && return 0; sleep 0.1; done
  fail "$what: program did not end"; return 1
}
# One word of `stty -a`, as a whole word: "icanon" is not "-icanon".
mode_has() { tr ' ;' '\n\n' < "$work/after" | grep -qx -- "$1"; }
mode_is_normal() {
  mode_has icanon && mode_has echo ||
    fail "$what: terminal not back in canonical mode with echo: $(tr ' ' '\n' < "$work/after" | grep -x -- '-\?icanon\|-\?echo' | tr '\n' ' ')"
}
status_is() {
  grep -qx "status=$1" "$work/after" || fail "$what: $(head -1 "$work/after"), expected status=$1"
}
# After the program the shell's lines scroll over all the rows.
screen_scrolls_whole() {
  for _ in $(seq 100); do screen | grep -q LAST && break; sleep 0.1; done
  case "$(row "$rows")" in
    LAST*) ;;
    *) fail "$what: the scrolling region was not reset (LAST not in row $rows)" ;;
  esac
}
ended_normally() {  # status
  wait_end && status_is "$1"
  mode_is_normal
  screen_scrolls_whole
}

# A pass whose samples (N = 1, nothing on the screen, no statistics) come
# from a FIFO that the test feeds one value at a time, so its sampling loop
# lasts as long as the test needs, however fast or loaded the machine.
slow_samplings=400
slow_pass_answers() { printf '%s\n' 1 slow.dat y 1 y 5 n; }
# Opens the FIFO on fd 8 (read-write, so the open never waits) and writes
# the header.
open_slow_source() {
  rm -f "$work/slow.dat"
  mkfifo "$work/slow.dat"
  exec 8<> "$work/slow.dat"
  printf ' 1 \r\n %d \r\n' "$slow_samplings" >&8
  fed=0
}
feed_one() { printf ' %d \r\n' "$fed" >&8; fed=$((fed + 1)); }
feed_the_rest() {
  while [ "$fed" -lt "$slow_samplings" ]; do feed_one; done
  exec 8>&-
}
status_pattern="^sampling [0-9]+ of $slow_samplings   [0-9]+:[0-9]{2} elapsed, about [0-9]+:[0-9]{2} left\$"
# One value at a time until the last row shows the status line (once the
# loop has run for a second); anything else there fails.
feed_until_status() {
  local text
  seen_status=""
  while [ "$fed" -lt "$slow_samplings" ]; do
    feed_one
    text=$(row "$rows")
    if [ -n "$text" ]; then
      if echo "$text" | grep -qE "$status_pattern"; then
        seen_status="yes, after $fed values"
        return 0
      fi
      fail "$what: row $rows holds '$text'"
      return 1
    fi
    sleep 0.05
  done
  fail "$what: no status line in row $rows while $fed samplings were read"
  return 1
}

# The pass of long_pass_event shows the mean of each sample (of one value,
# the value fed): the row and the value of the largest the screen shows, as
# "row value".
newest_mean() {
  screen | awk '/^mean= +[0-9]+\.000$/ && $2 + 0 >= best { best = $2 + 0; row = NR }
                END { if (row) print row, best }'
}
# The pass's output scrolls inside rows 1..R-1: once the screen shows the
# results of a region's worth of values more, the newest is at the bottom
# of the region, and no row but the last shows a status line.
output_scrolls_in_region() {
  local enough=$((fed + rows)) newest=""
  while [ "$fed" -lt "$slow_samplings" ]; do
    newest=$(newest_mean)
    [ -n "$newest" ] && [ "${newest#* }" -ge "$enough" ] && break
    feed_one
    sleep 0.02
  done
  if [ -z "$newest" ] || [ "${newest#* }" -lt "$enough" ]; then
    fail "$what: the screen never showed the result of sampling $enough"
  elif [ "${newest% *}" -lt $((rows - 4)) ] || [ "${newest% *}" -ge "$rows" ]; then
    fail "$what: the newest result is in row ${newest% *} of $rows, not at the bottom of the region"
  fi
  only_the_last_row_shows_status
}
only_the_last_row_shows_status() {
  local copies text
  copies=$(screen | head -n $((rows - 1)) | grep -nE 'sampling [0-9]+ of')
  [ -z "$copies" ] || fail "$what: a status line above the last row: $copies"
  text=$(row "$rows")
  [ -z "$text" ] || echo "$text" | grep -qE "$status_pattern" || fail "$what: row $rows holds '$text'"
}

# A long pass on a terminal of $columns x $rows, its status line on the last
# row; in the middle of the loop, optionally, a stop (Ctrl-Z, then fg) or a
# change of size (to COLUMNSxROWS), after which the status line is on the
# last row again with no copy left elsewhere and the output still scrolls
# inside the region; the line goes with the loop.
long_pass_event() {  # program [stop | COLUMNSxROWS]
  local program=$1 event=${2:-}
  what="$program long pass on ${columns}x$rows${event:+, then $event}"
  rm -f "$work/answers"
  mkfifo "$work/answers"
  open_slow_source
  launch_shell "WORKBENCH_THREADS=1 '$bin_dir/$program' < answers"
  # Read-write, so the open never waits for the program.
  exec 7<> "$work/answers"
  # Option 1 off (no listing of the values), the mean of every sample.
  printf '%s\n' 1 slow.dat y 1 n 1 1 >&7
  feed_until_status
  case $event in
    stop)
      keys C-z
      wait_for_text "Stopped"
      keys fg Enter
      wait_for_text -x "bash job.sh" ;;
    *x*)
      columns=${event%x*}
      rows=${event#*x}
      tmux -L "$socket" resize-window -t run -x "$columns" -y "$rows" ;;
  esac
  output_scrolls_in_region
  [ -n "$event" ] && feed_until_status && only_the_last_row_shows_status
  feed_the_rest
  wait_for "do you wish to continue"
  echo n >&7
  exec 7>&-
  ended_normally 0
  echo "$what: status line ${seen_status:-no}"
}
# The same pass piped, its loop running well over a second: no status line
# and no escape sequence reach the stream rendering.
stream_rendering_check() {  # program threads
  local program=$1 threads=$2 pid deadline
  slow_pass_answers > "$work/slow-answers"
  open_slow_source
  (cd "$work" && WORKBENCH_THREADS=$threads exec "$bin_dir/$program" < slow-answers > stream-screen 2>&1) &
  pid=$!
  deadline=$(($(date +%s%N) + 1500000000))
  while [ "$(date +%s%N)" -lt "$deadline" ] && [ "$fed" -lt "$slow_samplings" ]; do
    feed_one
    sleep 0.05
  done
  feed_the_rest
  wait "$pid"
  grep -q 'sampling [0-9]' "$work/stream-screen" && fail "$program: a status line in the stream rendering"
  grep -q $'\x1b' "$work/stream-screen" && fail "$program: an escape sequence in the stream rendering"
}

printf ' 3 \r\n 1 \r\n 1 \r\n 2 \r\n 3 \r\n' > "$work/tabbed-sample.dat"
: > "$work/tabbed-other.txt"

for program in rovak rovin; do
  name=$(echo "$program" | tr a-z A-Z)
  rm -rf "$work/state" "$work/home" "$work"/res*.dat
  mkdir -p "$work/home"

  # --- banner, editing, wrap, the report ---------------------------------
  what="$program first run"
  start "$program"
  wait_for "$name"
  row10=$(row 10)
  [ "$row10" = "                        *****************************" ] ||
    fail "$program banner row 10 is '$row10'"
  row11=$(row 11)
  [ "${row11:24:29}" = "*          $name            *" ] || fail "$program banner row 11 is '$row11'"

  # After the pause the screen is cleared and the source menu shows.
  wait_for "input choice"
  screen | grep -q '\*\*\*\*\*' && fail "$program: banner still on screen after the clear"
  [ "$(row 1)" = "1  get data from file" ] || fail "$program: menu not at the top"

  # 5, Backspace, 3 is the answer 3; Left inside "1" puts the 0 before it.
  keys 3 Enter
  wait_for "sample size="
  keys 5 BSpace 3 Enter
  wait_for "number of samplings="
  keys 1 Left 0
  wait_for "number of samplings= 01"
  keys Enter
  wait_for "do you wish to make changes"
  keys n Enter
  wait_for "number of different choices="
  keys 2 Enter
  wait_for "choice # 1 ?"
  keys 1 Enter
  wait_for "choice # 2 ?"
  keys 28 Enter
  wait_for "data #  1 :"
  keys 7 Enter
  wait_for "data #  2 :"
  # Up recalls the answer before.
  keys Up Enter
  wait_for "data #  3 :"
  screen | grep -qx "data #  2 :7" || fail "$program: Up did not recall 7: $(screen | grep 'data #  2')"
  keys 7 Enter
  wait_for "any corrections"
  # Three values were asked: the Backspace took the 5 away.
  screen | grep -q "data #  4" && fail "$program: Backspace did not edit the answer"
  keys n Enter
  wait_for "do you wish to change partition"
  # All three values in class 1: 100 asterisks from column 25 wrap at 80.
  bar=$(screen | grep -A1 -- '^ -OO  ,')
  first=$(echo "$bar" | sed -n 1p)
  second=$(echo "$bar" | sed -n 2p)
  [ "${first:24}" = "$(printf '*%.0s' $(seq 56))" ] || fail "$program: bar row 1 '$first'"
  [ "$second" = "$(printf '*%.0s' $(seq 44))" ] || fail "$program: bar row 2 '$second'"
  keys n Enter
  wait_for "do you wish to continue"

  # Five answers pasted at once answer five questions, each shown once.
  keys y Enter
  wait_for "input choice"
  keys 3 Enter
  wait_for "sample size="
  keys 5 Enter
  wait_for "number of samplings="
  keys 1 Enter
  wait_for "do you wish to make changes"
  keys n Enter
  wait_for "number of different choices="
  keys 1 Enter
  wait_for "choice # 1 ?"
  keys 1 Enter
  wait_for "data #  1 :"
  tmux -L "$socket" set-buffer -b answers $'4\n4\n7\n5\n5\n'
  tmux -L "$socket" paste-buffer -b answers -d -t run
  wait_for "any corrections"
  i=0
  for v in 4 4 7 5 5; do
    i=$((i + 1))
    [ "$(screen | grep -cxF -- "data #  $i :$v")" = 1 ] ||
      fail "$program: pasted answer $i not shown once: $(screen | grep "data #  $i :")"
  done
  keys n Enter
  wait_for "mean=    5.000"
  wait_for "do you wish to continue"

  # Tab completes a file name at the file name question; where the start
  # fits several, Tab-Tab lists them.
  keys y Enter
  wait_for "input choice"
  keys 1 Enter
  wait_for "file name= ?"
  keys -l tabbed-
  keys Tab Tab
  wait_for_text "tabbed-other.txt"
  screen | grep -qE '^tabbed-other\.txt +tabbed-sample\.dat$' ||
    fail "$program: Tab-Tab did not list the two files: $(screen | grep tabbed)"
  wait_for_text -x "file name= ? tabbed-"
  keys s Tab
  wait_for "file name= ? tabbed-sample.dat"
  keys Enter
  wait_for "do you wish to make changes"
  keys y Enter
  wait_for "change which value"
  keys 8 Enter
  wait_for "8: output goes to file y"
  keys n Enter
  wait_for "file name for output data"
  keys res1.dat Enter
  wait_for "number of different choices="
  # Tab at a question that does not ask for a file name does nothing.
  keys t Tab
  sleep 0.5
  screen | grep -q "choices= ? tabb" && fail "$program: Tab completed a file name at a number question"
  keys BSpace 1 Enter
  wait_for "choice # 1 ?"
  keys 1 Enter
  wait_for "mean=    2.000"
  wait_for "do you wish to continue"
  [ -f "$work/res1.dat" ] || fail "$program: no results file res1.dat"

  # A long text answer wraps at column 80 on the screen.
  keys y Enter
  wait_for "input choice"
  keys 1 Enter
  wait_for "file name= ?"
  keys "missing-$(printf 'x%.0s' $(seq 70)).dat" Enter
  wait_for "Hit any key to return to system"
  screen | grep -q "^File not found in module $name    at address " ||
    fail "$program: fatal report line: $(screen | grep 'in module')"
  wait_key_read
  [ -s "$work/after" ] && fail "$program ended before a key was pressed"
  keys z
  ended_normally 1
  screen | grep -q 'system.*z\|^z' && fail "$program: the key was echoed"
  history="$work/state/$program/history"
  [ "$(stat -c %a "$work/state/$program" 2>/dev/null)" = 700 ] || fail "$program: history directory not 0700"
  [ "$(stat -c %a "$history" 2>/dev/null)" = 600 ] || fail "$program: history file not 0600"
  grep -qx 'res1.dat' "$history" || fail "$program: res1.dat not in the history"
  grep -qx '' "$history" && fail "$program: an empty answer in the history"
  [ "$(grep -cx 7 "$history")" = 2 ] || fail "$program: a repeated answer kept in the history"

  # --- the next run: history from the last one ----------------------------
  what="$program second run"
  start "$program"
  wait_for "input choice"
  # The last answer of the run before comes back first.
  keys Up
  wait_for "input choice missing-"
  keys C-u 3 Enter
  wait_for "sample size="
  keys 1 Enter
  wait_for "number of samplings="
  keys 1 Enter
  wait_for "do you wish to make changes"
  keys y Enter
  wait_for "change which value"
  keys 8 Enter
  wait_for "8: output goes to file y"
  keys n Enter
  wait_for "file name for output data"
  # Ctrl-R finds an earlier file name.
  keys C-r res1
  wait_for "res1.dat"
  keys Enter
  wait_for "number of different choices="
  screen | grep -qx "file name for output data res1.dat" ||
    fail "$program: Ctrl-R did not give res1.dat: $(screen | grep 'output data')"
  keys 1 Enter
  wait_for "choice # 1 ?"
  keys 1 Enter
  wait_for "data #  1 :"
  keys 9 Enter
  wait_for "any corrections"
  keys n Enter
  wait_for "do you wish to continue"
  grep -q ' 9 ' "$work/res1.dat" || fail "$program: res1.dat was not written by the second run"
  # Up until the line shows the file name of the last pass, then Enter.
  keys y Enter
  wait_for "input choice"
  keys 3 Enter
  for q in "sample size=" "number of samplings="; do wait_for "$q"; keys 1 Enter; done
  # The options stay as the last pass left them.
  wait_for "8: output goes to file y"
  keys n Enter
  wait_for "file name for output data"
  for _ in $(seq 30); do
    shown=$(screen | grep '^file name for output data')
    [ "$shown" = "file name for output data res1.dat" ] && break
    keys Up
    # The next Up only once this one has changed the line, or it could
    # pass the file name before the screen shows it.
    for _ in $(seq 50); do
      [ "$(screen | grep '^file name for output data')" != "$shown" ] && break
      sleep 0.1
    done
  done
  keys Enter
  wait_for "number of different choices="
  ls "$work" | grep -q $'\x1b' && fail "$program: a file name holds an escape sequence"
  keys 1 Enter
  wait_for "choice # 1 ?"
  keys 1 Enter
  wait_for "data #  1 :"
  keys 6 Enter
  wait_for "any corrections"
  keys n Enter
  wait_for "do you wish to continue"
  grep -q ' 6 ' "$work/res1.dat" || fail "$program: Up then Enter did not name res1.dat"
  keys n Enter
  ended_normally 0

  # --- other ways out ---------------------------------------------------
  what="$program Ctrl-C while editing"
  start "$program"
  wait_for "input choice"
  keys 1 2 Left
  sleep 0.2
  keys C-c
  ended_normally 130

  what="$program end of input"
  start "$program"
  wait_for "input choice"
  keys C-d
  ended_normally 2

  what="$program SIGTERM"
  start "$program"
  wait_for "input choice"
  pid=$(program_pid) && kill -TERM "$pid"
  ended_normally 143

  what="$program Ctrl-\\ at the report's key"
  start "$program"
  reach_report_key
  keys 'C-\'
  ended_normally 131

  what="$program SIGHUP at the report's key"
  start "$program"
  reach_report_key
  pid=$(program_pid) && kill -HUP "$pid"
  wait_end && status_is 129
  mode_is_normal

  # --- Ctrl-Z and fg at the report's key: one key, not shown, ends it -----
  what="$program Ctrl-Z at the report's key"
  launch_shell "INPUTRC=/dev/null HOME='$work/home' XDG_STATE_HOME='$work/state' '$bin_dir/$program'"
  reach_report_key
  keys C-z
  wait_for "Stopped"
  keys fg Enter
  wait_for "bash job.sh"
  # Back in the key read, its mode put back.
  wait_key_read
  keys q
  wait_end && status_is 1
  screen | grep -q '^q' && fail "$what: the key was echoed"

  # --- history off: nothing under the home directory ---------------------
  what="$program history off"
  rm -rf "$work/home" && mkdir "$work/home"
  start "$program" "${name}_HISTFILE="
  wait_for "input choice"
  keys 3 Enter
  wait_for "sample size="
  keys 1 Enter
  wait_for "number of samplings="
  keys C-d
  wait_end && status_is 2
  [ -z "$(ls -A "$work/home")" ] || fail "$what: written under the home directory: $(cd "$work/home" && find .)"

  # --- a history that can be neither read nor written: one line, no stop --
  what="$program history unusable"
  mkdir -p "$work/not-a-file"
  start "$program" "XDG_STATE_HOME='$work/state'" "${name}_HISTFILE='$work/not-a-file'"
  wait_for "history file"
  wait_for "input choice"
  keys 3 Enter
  wait_for "sample size="
  keys 1 Enter
  wait_for "number of samplings="
  # Two answers could not be written, and still one line says so.
  [ "$(screen | grep -c "^$program: .*history file")" = 1 ] ||
    fail "$what: not one line about the history file: $(screen | grep history)"
  screen | grep -qx "input choice 3" || fail "$what: the question was not shown again under the line"
  keys 1 Enter
  wait_for "do you wish to make changes"
  keys C-d
  wait_end && status_is 2

  # --- a long pass: the status line in row 25, then gone; on one thread
  # and on the machine's threads -------------------------------------------
  for threads in 1 "$(nproc)"; do
  what="$program long pass, $threads threads"
  stream_rendering_check "$program" "$threads"
  rm -f "$work/answers"
  mkfifo "$work/answers"
  open_slow_source
  launch "WORKBENCH_THREADS=$threads '$bin_dir/$program' < answers"
  exec 7<> "$work/answers"
  slow_pass_answers >&7
  feed_until_status
  # The rest at once: the loop ends, and its status line must go with it.
  feed_the_rest
  wait_for "do you wish to continue"
  echo n >&7
  exec 7>&-
  ended_normally 0
  echo "$program: pass of M = $slow_samplings on $threads threads, status line: ${seen_status:-no}"
  done
done

# --- the status row on other sizes, after a stop and after a change of
# size; the terminal is one code for both programs --------------------------
columns=80 rows=24
long_pass_event rovak
long_pass_event rovak stop
columns=80 rows=25
long_pass_event rovak 120x40
columns=120 rows=40
long_pass_event rovak
long_pass_event rovak 80x24

if [ "$failures" -gt 0 ]; then echo "$failures failures"; exit 1; fi
echo "pty checks passed"
