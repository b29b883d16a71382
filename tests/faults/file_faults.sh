#!/usr/bin/env bash
# File and printer faults injected for real, one table row per fault and
# file role. Each row runs both programs in a fresh directory and checks the
# fatal error report (message and address), exit status 1, and the exact
# bytes of every file that was written before the fault.
#
# Roles: the source file ("file name= "), the echo file (option 3, "file
# name for input data "), the results file (option 8, "file name for output
# data ") and the printer (printer.txt, options 2 and 7).
#
# Rows that have their own whole-session transcript (a missing source, a
# source in a missing directory, a directory as the source, the echo and
# results files on a full disk, a source cut short) and the read-only
# directory of tests/faults/readonly_directory.sh are not repeated here.
#
# usage: file_faults.sh <directory of rovak and rovin>
# WB_SANITIZED=1: skip the rows that exhaust file descriptors (the
# sanitizer runtime itself needs free descriptors and reports falsely).
set -u
bin_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
as_user=()
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
failures=0
rows=0
runs=0

# Modifiers of the next row, reset after it:
#   nobody=1        run as an unprivileged user (root ignores permissions)
#   files_limit=N   ulimit -n N (descriptors)
#   size_limit=N    ulimit -f N (file size in KiB)
#   cwd_removed=1   the working directory is deleted before the start
nobody=0 files_limit="" size_limit="" cwd_removed=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# row NAME SETUP ANSWERS MESSAGE SITE [CHECK...]
#   SETUP    shell commands run in the fresh working directory
#   ANSWERS  the answers separated by ";" (printf %b escapes allowed)
#   MESSAGE  the report's message, or "-" for a run that must end with
#            status 0 and no report
#   SITE     the report's address
#   CHECK    FILE=BYTES: the file holds exactly these bytes (printf %b);
#            FILE==PATH: the file equals the file at PATH;
#            screen~TEXT: the screen holds a line equal to TEXT
row() {
  local name=$1 setup=$2 answers=$3 message=$4 site=$5
  shift 5
  rows=$((rows + 1))
  if [ -n "$files_limit" ] && [ "${WB_SANITIZED:-0}" = 1 ]; then
    echo "skipped under the sanitizers: $name"
    nobody=0 files_limit="" size_limit="" cwd_removed=0
    return
  fi
  local program
  for program in rovak rovin; do
    runs=$((runs + 1))
    local dir="$work/run"
    chmod -R u+rwx "$dir" 2>/dev/null
    rm -rf "$dir"
    mkdir "$dir"
    chmod 777 "$dir"
    (cd "$dir" && eval "$setup") || { fail "$name: setup failed"; continue; }
    local IFS=';'
    local list=($answers)
    unset IFS
    printf '%b\n' "${list[@]}" > "$work/input"
    local prefix=()
    [ "$nobody" = 1 ] && prefix=("${as_user[@]}")
    # The screen goes through a pipe, out of reach of the size limit.
    (
      cd "$dir" || exit 99
      [ "$cwd_removed" = 1 ] && { rmdir "$dir" || exit 99; }
      exec < "$work/input" 2> "$work/stderr"
      # Only the standard descriptors: whatever the caller left open would
      # count against the descriptor limit.
      for fd in $(ls "/proc/$BASHPID/fd"); do [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done
      [ -n "$size_limit" ] && ulimit -f "$size_limit"
      [ -n "$files_limit" ] && ulimit -n "$files_limit"
      exec timeout 20 "${prefix[@]}" "$bin_dir/$program"
    ) | cat > "$work/screen"
    local status=${PIPESTATUS[0]}
    local module
    module=$(printf '%-8s' "$(echo "$program" | tr a-z A-Z)")
    local what="$program: $name"
    if [ "$message" = - ]; then
      [ "$status" = 0 ] || fail "$what: status $status, expected 0 ($(tail -3 "$work/screen" | tr '\n' '/'))"
      grep -q ' in module ' "$work/screen" && fail "$what: unexpected report: $(grep ' in module ' "$work/screen")"
    else
      [ "$status" = 1 ] || fail "$what: status $status, expected 1; $(head -c 300 "$work/stderr")"
      local report="$message in module $module at address $site"
      local tail_expected
      tail_expected=$(printf '\n%s\n\nHit any key to return to system\n_' "$report")
      local tail_actual
      tail_actual=$(tail -c $((${#tail_expected} - 1)) "$work/screen"; echo _)
      [ "$tail_actual" = "$tail_expected" ] ||
        fail "$what: screen does not end with '$report':$(tail -4 "$work/screen" | sed 's/^/ | /')"
      [ "$(grep -c ' in module ' "$work/screen")" = 1 ] || fail "$what: more than one report"
    fi
    local check
    for check in "$@"; do
      case $check in
        screen~*)
          tr -d '\f' < "$work/screen" | grep -qxF -- "${check#screen~}" || fail "$what: no screen line '${check#screen~}'"
          ;;
        *==*)
          local file=${check%%==*} reference=${check#*==}
          cmp -s "$reference" "$dir/$file" ||
            fail "$what: $file differs from $reference ($(stat -c %s "$dir/$file" 2>&1) bytes, expected $(stat -c %s "$reference"))"
          ;;
        *=*)
          local file=${check%%=*} bytes=${check#*=}
          if ! cmp -s <(printf '%b' "$bytes") "$dir/$file"; then
            fail "$what: $file holds '$(od -An -c "$dir/$file" 2>&1 | tr -s ' \n' ' ')', expected '$(printf '%b' "$bytes" | od -An -c | tr -s ' \n' ' ')'"
          fi
          ;;
      esac
    done
  done
  nobody=0 files_limit="" size_limit="" cwd_removed=0
}

# Number files in the free format the programs write, so an echo of them
# is byte for byte the same file.
mkdir "$work/files"
printf ' 1 \r\n 1 \r\n 5 \r\n' > "$work/files/one.dat"
printf ' 1 \r\n 2 \r\n 5 \r\n 6 \r\n' > "$work/files/two.dat"
{ printf ' 300 \r\n 1 \r\n'; for i in $(seq 101 400); do printf ' %d \r\n' "$i"; done; } > "$work/files/n300.dat"
{ printf ' 1 \r\n 300 \r\n'; for i in $(seq 101 400); do printf ' %d \r\n' "$i"; done; } > "$work/files/m300.dat"
# The results file of one statistic (the mean of one value is the value).
{ printf ' 300 \r\n 1 \r\n'; for i in $(seq 101 400); do printf ' %d \r\n' "$i"; done; } > "$work/files/m300-results.dat"
# The complete lines of a file that fit in a size limit.
fitting_lines() {  # file bytes output
  awk -v limit="$2" 'BEGIN { RS = "\n"; ORS = "\n" } { size += length($0) + 1; if (size > limit) exit; print }' "$1" > "$3"
}
fitting_lines "$work/files/n300.dat" 1024 "$work/files/n300-1k.dat"
fitting_lines "$work/files/m300-results.dat" 1024 "$work/files/m300-results-1k.dat"
for i in $(seq 1 100); do printf 'paper %02d\r\n' "$((i % 100))"; done > "$work/files/paper1000.dat"
{ cat "$work/files/paper1000.dat"; printf ' 5 \r\n 5 \r\n 5 \r\n 5 \r\n'; } > "$work/files/paper1000-1k.dat"
F=$work/files
E1=' 1 \r\n 1 \r\n'  # the echo file's header of N = 1, M = 1
E1V="$E1 5 \\r\\n"  # ... and the value 5

# A keyboard pass of one value 5: options toggled, then the file names.
kb() { echo "3;1;1;y;$1;n${2:+;$2}"; }

# --- the source file ---------------------------------------------------
nobody=1 row "source in a directory the user may not read" \
  'mkdir locked; cp "$F/one.dat" locked/s.dat; chmod 000 locked' \
  '1;locked/s.dat' 'Permission denied' 2B20:0018
nobody=1 row "source the user may not read" \
  'cp "$F/one.dat" s.dat; chmod 000 s.dat' \
  '1;s.dat' 'Permission denied' 2B20:0018
row "source below a file" \
  'cp "$F/one.dat" s.dat' \
  '1;s.dat/x' 'Path not found' 2B20:0018
row "source name holding a NUL byte" \
  'cp "$F/one.dat" s.dat' \
  '1;s.dat\0x' 'Bad file name' 2B20:0018
files_limit=4 row "source with no descriptor left (printer open)" \
  'cp "$F/one.dat" s.dat' \
  "$(kb 2 '0;5;n;y');1;s.dat" 'Too many files' 2B20:0018 \
  'printer.txt= 5 \r\n' s.dat==$F/one.dat

# --- the echo file (option 3) ------------------------------------------
row "echo file in a missing directory" '' \
  "$(kb 3 nodir/e.dat)" 'Path not found' 1A10:0040
row "echo file named by a directory" 'mkdir adir' \
  "$(kb 3 adir)" 'Path/File access error' 1A10:0040
nobody=1 row "echo file the user may not write" \
  'printf "old\r\n" > e.dat; chmod 444 e.dat' \
  "$(kb 3 e.dat)" 'Permission denied' 1A10:0040 'e.dat=old\r\n'
row "echo file below a file" 'printf x > f' \
  "$(kb 3 f/e.dat)" 'Path not found' 1A10:0040 'f=x'
row "echo file is the source by another name" \
  'cp "$F/one.dat" s.dat; ln -s s.dat link.dat' \
  '1;s.dat;y;3;n;link.dat' 'File already open' 1A10:0040 s.dat==$F/one.dat
files_limit=4 row "echo file with no descriptor left (source open)" \
  'cp "$F/one.dat" s.dat' \
  '1;s.dat;y;3;n;e.dat' 'Too many files' 1A10:0040
size_limit=1 row "echo file beyond the file size limit" \
  'cp "$F/n300.dat" s.dat' \
  '1;s.dat;y;1;y;3;y;5;n;e.dat' 'Device I/O error' 2B20:02B0 e.dat==$F/n300-1k.dat
row "echo file on a full disk after a pass on the printer" \
  'printf "earlier\r\n" > printer.txt; ln -s /dev/full full' \
  "$(kb 2 '0;5;n;y');$(kb 3 full)" 'Disk full' 1A10:0062 'printer.txt=earlier\r\n 5 \r\n'

row "echo file is the printer's paper, printed on in an earlier pass" \
  'printf "old paper\r\n" > printer.txt' \
  "$(kb 2 '0;5;n;y');$(kb 3 printer.txt)" 'File already open' 1A10:0040 \
  'printer.txt=old paper\r\n 5 \r\n'

# --- the results file (option 8), after an echo file --------------------
row "results file in a missing directory" '' \
  "3;1;1;y;3;y;8;n;e.dat;nodir/r.dat;1;1;5;n" 'Path not found' 3C30:0110 "e.dat=$E1V"
row "results file named by a directory" 'mkdir adir' \
  "3;1;1;y;3;y;8;n;e.dat;adir;1;1;5;n" 'Path/File access error' 3C30:0110 "e.dat=$E1V"
nobody=1 row "results file the user may not write" \
  'printf "old\r\n" > r.dat; chmod 444 r.dat' \
  "3;1;1;y;3;y;8;n;e.dat;r.dat;1;1;5;n" 'Permission denied' 3C30:0110 "e.dat=$E1V" 'r.dat=old\r\n'
files_limit=4 row "results file with no descriptor left (printer open)" '' \
  "3;1;1;y;2;y;8;n;r.dat;1;1;5;n" 'Too many files' 3C30:0110 'printer.txt= 5 \r\n'
size_limit=1 row "results file beyond the file size limit" \
  'cp "$F/m300.dat" s.dat' \
  '1;s.dat;y;1;y;6;y;8;n;r.dat;1;1' 'Device I/O error' 3C30:0190 r.dat==$F/m300-results-1k.dat
row "results file is the printer's paper" 'printf "old paper\r\n" > printer.txt' \
  "3;1;1;y;7;y;8;n;printer.txt;1;1;5;n" 'File already open' 3C30:0110 \
  'printer.txt=old paper\r\nmean=    5.000\r\n\r\n'
row "results file on a full disk after the echo file and the printer" 'ln -s /dev/full full' \
  "3;1;1;y;2;y;3;y;7;y;8;n;e.dat;full;1;1;5;n" 'Disk full' 3C30:0134 \
  "e.dat=$E1V" 'printer.txt= 5 \r\nmean=    5.000\r\n\r\n'

# An answer keeps 255 characters; a longer file name is refused, not cut:
# the file its first 255 characters name keeps its bytes.
long_dir=$(printf 'd%.0s' $(seq 100))
long_name=$long_dir/$(printf 'r%.0s' $(seq 154))
longer_name=$long_name$(printf 'x%.0s' $(seq 15))
row "results file named by 270 characters, the first 255 an existing file" \
  "mkdir $long_dir; printf 'old\\r\\n' > $long_name" \
  "3;1;1;y;8;n;$longer_name;1;1;5;n" 'Bad file name' 3C30:0110 "$long_name=old\r\n"
row "source named by 270 characters, the first 255 a number file" \
  "mkdir $long_dir; cp \"\$F/one.dat\" $long_name" \
  "1;$longer_name" 'Bad file name' 2B20:0018

# --- the printer (printer.txt) ------------------------------------------
cwd_removed=1 row "printer in a working directory that no longer exists" '' \
  "$(kb 2 '0;5;n')" 'Device unavailable' 2B20:0264
row "printer named by a directory (option 7)" 'mkdir printer.txt' \
  "3;1;1;y;3;y;7;n;e.dat;1;1;5;n" 'Device unavailable' 3C30:0052 "e.dat=$E1V"
nobody=1 row "printer in a directory the user may not write" 'chmod 555 .' \
  "$(kb 2 '0;5;n')" 'Device unavailable' 2B20:0264
nobody=1 row "printer paper the user may not write" \
  'printf "paper\r\n" > printer.txt; chmod 444 printer.txt' \
  "$(kb 2 '0;5;n')" 'Device unavailable' 2B20:0264 'printer.txt=paper\r\n'
files_limit=4 row "printer with no descriptor left (source open)" \
  'cp "$F/two.dat" s.dat' \
  '1;s.dat;y;2;n;0' 'Device unavailable' 2B20:0264
row "printer out of paper echoing the input (option 2)" 'ln -s /dev/full printer.txt' \
  "3;1;1;y;2;y;3;n;e.dat;0;5;n" 'Out of paper' 2B20:0264 "e.dat=$E1"
row "printer out of paper printing a result (option 7)" 'ln -s /dev/full printer.txt' \
  "3;1;1;y;3;y;7;n;e.dat;1;1;5;n" 'Out of paper' 3C30:0052 "e.dat=$E1V"
row "printer out of paper at the end of a sampling" 'ln -s /dev/full printer.txt' \
  "$(kb 7 '0;5;n')" 'Out of paper' 1A10:01C4
size_limit=1 row "printer failing beyond the file size limit" \
  'cp "$F/paper1000.dat" printer.txt' \
  '3;5;1;y;2;n;0;5;5;5;5;5;n' 'Device fault' 2B20:0264 printer.txt==$F/paper1000-1k.dat
row "printer paper that is the open echo file" '' \
  "3;1;1;y;2;y;3;n;printer.txt;0;5;n" 'Device unavailable' 2B20:0264 "printer.txt=$E1"
row "printer paper ending in a cut line is kept (no fault)" 'printf "abc" > printer.txt' \
  "$(kb 2 '0;5;n;n')" - - 'printer.txt=abc 5 \r\n'

# --- echo and results files cut short, read back through the file source -
# A session writes them; each row cuts a copy at a byte inside a number.
produced=$work/produced
mkdir "$produced"
printf '%s\n' 3 2 2 y 3 y 8 n e.dat r.dat 2 1 16 1.25 -37.5 n 1000.125 2 n n |
  (cd "$produced" && "$bin_dir/rovak" > screen 2>&1)
expected_echo=' 2 \r\n 2 \r\n 1.25 \r\n-37.5 \r\n 1000.125 \r\n 2 \r\n'
expected_results=' 2 \r\n 2 \r\n-18.125 \r\n 501.0625 \r\n 1.25 \r\n 1000.125 \r\n'
cmp -s <(printf '%b' "$expected_echo") "$produced/e.dat" || fail "producer: echo file differs"
cmp -s <(printf '%b' "$expected_results") "$produced/r.dat" || fail "producer: results file differs"
cut_at() {  # file text: the file up to the first occurrence of text, inclusive
  local file=$1 text=$2 content
  content=$(od -An -v -tx1 "$produced/$file" | tr -d ' \n')
  local hex
  hex=$(printf '%s' "$text" | od -An -v -tx1 | tr -d ' \n')
  local before=${content%%"$hex"*}
  echo $(((${#before} + ${#hex}) / 2))
}
row "echo file cut in the header M" \
  "head -c $(cut_at e.dat ' 2 '$'\r\n'' ') '$produced/e.dat' > t.dat" \
  '1;t.dat' 'Input past end of file' 2B20:0045
row "echo file cut inside -37.5" \
  "head -c $(cut_at e.dat '-3') '$produced/e.dat' > t.dat" \
  '1;t.dat;n;0' 'Input past end of file' 2B20:01A2 'screen~ 1.25 ' 'screen~-3 '
row "echo file cut inside 1000.125" \
  "head -c $(cut_at e.dat '1000.1') '$produced/e.dat' > t.dat" \
  '1;t.dat;n;0' 'Input past end of file' 2B20:01A2 'screen~-37.5 '
row "results file cut at a line end before the last value" \
  "head -c $(cut_at r.dat '1.25 '$'\r\n') '$produced/r.dat' > t.dat" \
  '1;t.dat;n;0' 'Input past end of file' 2B20:01A2 'screen~-18.125 '
# A number cut at its end cannot be told from a shorter number: the cut
# item reads as what remains of it.
row "results file cut inside its last value reads the rest (no fault)" \
  "head -c $(cut_at r.dat '1000.1') '$produced/r.dat' > t.dat" \
  '1;t.dat;n;0;n' - - 'screen~ 1000.1 '

# --- the screen ---------------------------------------------------------
# A screen that can no longer be written ends the run as the end of input
# does: status 2, the files closed with every complete line they hold.
# Far more screen text than a pipe holds, so the reader's end closing is
# always met while the program still writes.
{ printf ' 50000 \r\n 1 \r\n'; seq 1 50000 | awk '{ printf " %d \r\n", $1 }'; } > "$F/n50000.dat"
printf '%s\n' 1 s.dat y 3 n e.dat 0 n > "$work/input"
rows=$((rows + 2))
for program in rovak rovin; do
  for screen in full-disk closed-pipe; do
    runs=$((runs + 1))
    dir="$work/run"
    rm -rf "$dir" && mkdir "$dir" && cp "$F/n50000.dat" "$dir/s.dat"
    if [ $screen = full-disk ]; then
      (cd "$dir" && "$bin_dir/$program" < "$work/input" > /dev/full 2> "$work/stderr")
      status=$?
    else
      (cd "$dir" && "$bin_dir/$program" < "$work/input" 2> "$work/stderr") | head -c 100 > /dev/null
      status=${PIPESTATUS[0]}
    fi
    [ "$status" = 2 ] || fail "$program: screen on a $screen: status $status, expected 2"
    if [ -s "$dir/e.dat" ]; then
      size=$(stat -c %s "$dir/e.dat")
      cmp -s -n "$size" "$dir/e.dat" "$F/n50000.dat" && [ "$(tail -c 2 "$dir/e.dat" | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
        fail "$program: screen on a $screen: echo file is not a beginning of whole lines"
    fi
  done
done

# --- closed standard descriptors ---------------------------------------
# Started with standard error closed, the printer must not become
# descriptor 2: the end of input at the next pass is said on standard
# error, and printer.txt holds only the printed value. With standard output
# closed the run ends at its first screen write, as before.
printf '%s\n' 3 1 1 y 2 n 0 5 n y > "$work/input"
rows=$((rows + 2))
for program in rovak rovin; do
  for closed in error output; do
    runs=$((runs + 1))
    dir="$work/run"
    rm -rf "$dir" && mkdir "$dir"
    if [ $closed = error ]; then
      (cd "$dir" && exec "$bin_dir/$program" < "$work/input" > "$work/screen" 2>&-)
    else
      (cd "$dir" && exec "$bin_dir/$program" < "$work/input" >&- 2> "$work/stderr")
    fi
    status=$?
    [ "$status" = 2 ] || fail "$program: standard $closed closed: status $status, expected 2"
    if [ $closed = error ]; then
      cmp -s <(printf ' 5 \r\n') "$dir/printer.txt" ||
        fail "$program: standard error closed: printer.txt holds '$(od -An -c "$dir/printer.txt" | tr -s ' \n' ' ')'"
    else
      [ -e "$dir/printer.txt" ] && fail "$program: standard output closed: printer.txt was made"
    fi
  done
done

echo "$rows fault rows, $runs runs, $failures failures"
[ "$failures" = 0 ]
