#!/usr/bin/env bash
# The history file at a real terminal (tmux), against what can be put in its
# place: a symbolic link (also a relative one into the working directory), a
# folder planted by another user or writable by others, a FIFO, a file that
# cannot be read, a sparse file of 3 GB, and two programs sharing one file.
#
# Each refused history costs one line on standard error and nothing else:
# the editor reads the first answer within two seconds, and the
# file the name leads to keeps its bytes, inode and mode. Run as root, the
# cases of ownership run both as root and as the nobody user.
set -u
bin_dir=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
work=$(mktemp -d)
chmod 755 "$work"
socket="wbhist$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $what: $*"; failures=$((failures + 1)); }
root=0
[ "$(id -u)" = 0 ] && root=1
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

screen() { tmux -L "$socket" capture-pane -p -t "$1" 2>/dev/null; }
keys() { local session=$1; shift; tmux -L "$socket" send-keys -t "$session" "$@"; }
wait_for() {  # session text
  for _ in $(seq 300); do
    screen "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "never saw '$2'"; screen "$1"; return 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Starts a program in session $1 of the case's folder: a home of its own,
# no inputrc, standard error to the file err-$1; the shell records the
# status in status-$1 when the program ends.
launch() {  # session settings program [runner...]
  local session=$1 settings=$2 program=$3
  shift 3
  rm -f "$dir/status-$session"
  tmux -L "$socket" new-session -d -s "$session" -x 80 -y 25 \
    "cd '$dir' && env -u XDG_STATE_HOME INPUTRC=/dev/null HOME='$dir/home' $settings $* '$bin_dir/$program' 2> 'err-$session'; echo \$? > 'status-$session'; sleep 60"
}
wait_end() {  # session status
  for _ in $(seq 300); do
    [ -s "$dir/status-$1" ] && break
    sleep 0.1
  done
  [ "$(cat "$dir/status-$1" 2>/dev/null)" = "$2" ] && return 0
  fail "status $(cat "$dir/status-$1" 2>/dev/null), expected $2"
  return 1
}
# From the first question to the editor's own mode (not canonical): the
# history is read in between, and a key sent before would be echoed by the
# terminal. Sets elapsed (ms).
wait_editing() {  # session
  wait_for "$1" "input choice" || return 1
  local start tty
  start=$(now_ms)
  tty=$(tmux -L "$socket" display -p -t "$1" '#{pane_tty}')
  for _ in $(seq 300); do
    if stty -a -F "$tty" 2>/dev/null | tr ' ;' '\n\n' | grep -qx -- -icanon; then
      elapsed=$(($(now_ms) - start))
      [ "$elapsed" -lt 2000 ] || fail "the history took $elapsed ms to read"
      return 0
    fi
    sleep 0.02
  done
  fail "the editor never read the first answer"; screen "$1"; return 1
}
first_answer() {  # session
  wait_editing "$1" || return 1
  keys "$1" 3 Enter
  wait_for "$1" "sample size="
}
# The rest of a short dialogue, then the end of input (status 2).
finish() {  # session
  keys "$1" 1 Enter
  wait_for "$1" "number of samplings=" || return
  keys "$1" C-d
  wait_end "$1" 2
}
# What a file is: bytes, inode, mode, owner, links.
identity() { echo "$(md5sum < "$1") $(stat -c '%i %a %u %h' "$1")"; }
# Standard error of a session but the "end of input" that the dialogue
# ends with.
said() { grep -vx 'end of input' "$dir/err-$1"; }
one_line() {  # pattern
  local lines
  lines=$(said run | wc -l)
  [ "$lines" = 1 ] && said run | grep -q -- "$1" ||
    fail "standard error holds $lines lines, expected one with '$1': $(said run | head -3)"
}
no_line() {  # session
  [ -n "$(said "$1")" ] && fail "standard error: $(said "$1" | head -3)"
}
# A fresh tmux server for every case: a program the last case left
# waiting ends with it.
new_case() {  # what
  tmux -L "$socket" kill-server 2>/dev/null
  what=$1
  dir="$work/case$((++cases))"
  mkdir -p "$dir/home"
  chmod 755 "$dir"
  printf 'precious\r\n' > "$dir/sample.dat"
  chmod 644 "$dir/sample.dat"
}
cases=0
# Runs the first answers of rovak in a case, as the given user.
refused_run() {  # settings expected-line [runner...]
  local settings=$1 line=$2
  shift 2
  local before
  before=$(identity "$dir/sample.dat")
  launch run "$settings" rovak "$@"
  first_answer run && finish run && echo "$what: history given up in $elapsed ms"
  one_line "$line"
  [ "$(identity "$dir/sample.dat")" = "$before" ] || fail "sample.dat changed: $(identity "$dir/sample.dat")"
}

# --- links and folders --------------------------------------------------
new_case "history a relative link into the working directory"
ln -s sample.dat "$dir/hist-link"
refused_run "ROVAK_HISTFILE=hist-link" "history file hist-link: a symbolic link"

new_case "default history a link"
mkdir -p "$dir/state/rovak" && chmod 700 "$dir/state/rovak"
ln -s "$dir/sample.dat" "$dir/state/rovak/history"
refused_run "XDG_STATE_HOME='$dir/state'" "rovak/history: a symbolic link"

new_case "program folder writable by others"
mkdir -p "$dir/state/rovak" && chmod 777 "$dir/state/rovak"
ln "$dir/sample.dat" "$dir/state/rovak/history"
refused_run "XDG_STATE_HOME='$dir/state'" "history folder $dir/state/rovak: writable by others"

# Another user plants the program's folder in a shared state folder, its
# history a link to a file of the user who runs the program.
plant() {  # owner of the planted folder
  mkdir -m 1777 "$dir/shared"
  mkdir -m 755 "$dir/shared/rovak"
  ln -s "$dir/sample.dat" "$dir/shared/rovak/history"
  chown -h "$1" "$dir/shared/rovak" "$dir/shared/rovak/history"
}
if [ "$root" = 1 ]; then
  new_case "planted folder, run as root"
  plant 65534
  refused_run "XDG_STATE_HOME='$dir/shared'" "shared/rovak: owned by another user"

  new_case "planted folder, run as an ordinary user"
  plant 0
  chown 65534 "$dir/sample.dat" "$dir/home"
  refused_run "XDG_STATE_HOME='$dir/shared'" "shared/rovak: owned by another user" "${nobody[@]}"
else
  echo "not root: the planted folders of another user are not tried"
fi

# --- what cannot be read ------------------------------------------------
new_case "history a FIFO"
mkfifo -m 600 "$dir/fifo"
refused_run "ROVAK_HISTFILE=fifo" "history file fifo: not a regular file"

# 50 answers that cannot be read are not overwritten by the 51st.
# Root reads it anyway: as root, the program runs as the nobody user.
new_case "history that cannot be read"
mkdir -m 700 "$dir/own"
seq -f 'earlier %g' 50 > "$dir/own/hist"
chmod 000 "$dir/own/hist"
runner=()
if [ "$root" = 1 ]; then
  chown 65534 "$dir/own" "$dir/own/hist" "$dir/home" "$dir/sample.dat"
  runner=("${nobody[@]}")
fi
saved=$(identity "$dir/own/hist")
refused_run "ROVAK_HISTFILE='$dir/own/hist'" "cannot read the history file $dir/own/hist: Permission denied" \
  "${runner[@]}"
[ "$(identity "$dir/own/hist")" = "$saved" ] || fail "the history changed: $(identity "$dir/own/hist")"

# --- a sparse file of 3 GB with answers at its end ------------------------
new_case "history of 3 GB"
truncate -s 3G "$dir/hist"
{ echo; seq -f 'earlier %g' 50; } >> "$dir/hist"
launch run "ROVAK_HISTFILE=hist" rovak
wait_editing run
# Up recalls the last answer of the file.
keys run Up
wait_for run "input choice earlier 50"
pid=$(pgrep -P "$(tmux -L "$socket" display -p -t run '#{pane_pid}')" -x rovak)
peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
[ -n "$peak" ] && [ "$peak" -lt 65536 ] || fail "peak memory ${peak:-unknown} kB"
keys run C-u 3 Enter
wait_for run "sample size="
finish run
no_line run
[ "$(cat "$dir/hist")" = "$(seq -f 'earlier %g' 50; printf '%s\n' 3 1)" ] ||
  fail "the history holds $(stat -c %s "$dir/hist") bytes: $(head -c 100 "$dir/hist" | od -An -c | head -2)"
echo "$what: read in $elapsed ms, peak memory $peak kB"

# --- two programs sharing one history -------------------------------------
new_case "rovak and rovin sharing one history"
seq -f 'earlier %g' 1000 > "$dir/hist"
launch run "ROVAK_HISTFILE=hist" rovak
launch other "ROVIN_HISTFILE=hist" rovin
wait_editing run && wait_editing other
# Refused answers are kept too: each program's question comes again.
for i in 1 2 3; do
  keys run "rovak-$i" Enter
  keys other "rovin-$i" Enter
done
wait_for run "rovak-3" && wait_for other "rovin-3"
for _ in $(seq 50); do grep -qx rovin-3 "$dir/hist" && grep -qx rovak-3 "$dir/hist" && break; sleep 0.1; done
keys run C-d
keys other C-d
wait_end run 2
wait_end other 2
no_line run
no_line other
[ "$(wc -l < "$dir/hist")" = 1000 ] || fail "the history holds $(wc -l < "$dir/hist") lines"
for answer in rovak-1 rovak-2 rovak-3 rovin-1 rovin-2 rovin-3; do
  grep -qx "$answer" "$dir/hist" || fail "$answer was lost"
done
[ "$(tail -6 "$dir/hist" | grep -c '^rov')" = 6 ] || fail "the last lines: $(tail -6 "$dir/hist" | tr '\n' ' ')"

if [ "$failures" -gt 0 ]; then echo "$failures failures"; exit 1; fi
echo "history checks passed"
