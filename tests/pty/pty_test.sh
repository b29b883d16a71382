#!/usr/bin/env bash
# Drives both programs in a real pseudo-terminal (tmux, 80x25): the banner's
# place, canonical line editing, the wrap at column 80, the fatal error
# report's single unechoed key, and the terminal mode after the program
# ends by the report and by Ctrl-C.
set -u
bin_dir=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
work=$(mktemp -d)
socket=""
starts=0
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

screen() { tmux -L "$socket" capture-pane -p -t run 2>/dev/null; }
keys() { tmux -L "$socket" send-keys -t run "$@"; }
# Waits until the screen shows the text (at most 10 s).
wait_for() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "never saw '$1'"; screen; return 1
}
# Starts a program; when it ends, the shell records its status and the
# terminal's mode, then waits.
start() {
  [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null
  starts=$((starts + 1))
  socket="wbpty$$-$starts"   # a server of its own for every start
  rm -f "$work/after"
  tmux -L "$socket" new-session -d -s run -x 80 -y 25 \
    "trap '' INT; cd '$work' && '$bin_dir/$1'; echo \"status=\$?\" > after; stty -a >> after; sleep 60"
}
wait_end() {
  for _ in $(seq 100); do [ -s "$work/after" ] && grep -q 'icanon' "$work/after" && return 0; sleep 0.1; done
  fail "program did not end"; return 1
}
mode_is_normal() {
  grep -qw -- 'icanon' "$work/after" && grep -qw -- 'echo' "$work/after" ||
    fail "terminal not back in canonical mode with echo: $(grep -o -- '-\?icanon\|-\?echo\b' "$work/after" | tr '\n' ' ')"
}

for program in rovak rovin; do
  name=$(echo "$program" | tr a-z A-Z)

  # Banner at row 10, column 25, during the start pause.
  start "$program"
  wait_for "$name"
  row10=$(screen | sed -n 10p)
  [ "$row10" = "                        *****************************" ] ||
    fail "$program banner row 10 is '$row10'"
  row11=$(screen | sed -n 11p)
  [ "${row11:24:29}" = "*          $name            *" ] || fail "$program banner row 11 is '$row11'"

  # After the pause the screen is cleared and the source menu shows.
  wait_for "input choice"
  screen | grep -q '\*\*\*\*\*' && fail "$program: banner still on screen after the clear"
  [ "$(screen | sed -n 1p)" = "1  get data from file" ] || fail "$program: menu not at the top"

  # Canonical editing: 5, Backspace, 3 is the answer 3.
  keys 3 Enter
  wait_for "sample size="
  keys 5 BSpace 3 Enter
  wait_for "number of samplings="
  keys 1 Enter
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
  keys 7 Enter
  wait_for "data #  3 :"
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

  # A long text answer wraps at column 80 on the screen.
  keys y Enter
  wait_for "input choice"
  keys 1 Enter
  wait_for "file name="
  keys "missing-$(printf 'x%.0s' $(seq 70)).dat" Enter
  wait_for "Hit any key to return to system"
  screen | grep -q "^File not found in module $name    at address " ||
    fail "$program: fatal report line: $(screen | grep 'in module')"
  sleep 0.5
  [ -s "$work/after" ] && fail "$program ended before a key was pressed"
  keys z
  wait_end
  grep -q 'status=1' "$work/after" || fail "$program: status after the report: $(head -1 "$work/after")"
  screen | grep -q 'system.*z\|^z' && fail "$program: the key was echoed"
  mode_is_normal

  # Ctrl-C at a question ends the run with status 130, terminal restored.
  start "$program"
  wait_for "input choice"
  keys C-c
  wait_end
  grep -q 'status=130' "$work/after" || fail "$program: status after Ctrl-C: $(head -1 "$work/after")"
  mode_is_normal
done

if [ "$failures" -gt 0 ]; then echo "$failures failures"; exit 1; fi
echo "pty checks passed"
