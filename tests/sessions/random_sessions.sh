#!/usr/bin/env bash
# Random whole sessions piped into both programs for a bounded time: random
# answers (menu codes in and out of range, y/n, garbage, huge and negative
# numbers, 300-character lines, control characters, names of files and
# directories in a scratch directory, some of them faulty). Sessions come
# from the seeds 1, 2, 3, ... (even seeds rovak, odd rovin), so a run is
# repeatable; the time bound only decides how many run.
#
# Every session must end by itself (per-session timeout) without any
# sanitizer report, every file it wrote holding whole CR LF lines, and with
#   0  the user declined to go on (or the input ended there);
#   2  the input ended at another question ("end of input" on stderr);
#   1  only through the fatal error report, with a message a file, the
#      printer or a number file can cause (after a file question or with the
#      printer in use), or "Out of memory" for a size no buffer can hold.
# A session still writing to the screen when its time is up is a long pass
# the answers asked for (N = 0 and a huge M), not a hang; so is one reading
# /dev/full as its source (NUL bytes without end). Both are counted.
#
# Under AddressSanitizer an allocation beyond its limit is its own report
# instead of the "Out of memory" of std::bad_alloc; such a session is run
# again with the optimised build under the same memory limit, which must
# give the fatal "Out of memory".
#
# usage: random_sessions.sh ASAN_BIN_DIR [RELEASE_BIN_DIR]
#   SESSION_SECONDS  total time (default 60)
#   SESSION_TIMEOUT  seconds per session (default 10)
#   SESSION_FAILURES where failing inputs are kept (default: a temporary dir)
#   SESSION_ONLY     run only this seed, keeping its input and directory there
set -u
bin_dir=$(cd "$1" && pwd)
release_dir=""
[ $# -ge 2 ] && release_dir=$(cd "$2" && pwd)
seconds=${SESSION_SECONDS:-60}
per_session=${SESSION_TIMEOUT:-10}
work=$(mktemp -d)
keep=${SESSION_FAILURES:-$work/failures}
mkdir -p "$keep"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work/run"' EXIT
allocation_limit_mb=512
export ASAN_OPTIONS="max_allocation_size_mb=$allocation_limit_mb:hard_rss_limit_mb=3000:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1"

failures=0
declare -A outcomes=()
count() { outcomes[$1]=$((${outcomes[$1]:-0} + 1)); }

pick() { local -n list=$1; REPLY=${list[$((RANDOM % ${#list[@]}))]}; }

odd_numbers=(1e30 -1e30 1e38 3.4e38 3.5e38 1e39 1e300 1e400 -1e400 99999 32767.5 65536 -32769
  '&HFFFF' '&O777' '&H' 1e-45 -0 2.5 3.5 255.5 256 -1 -0.5 1d300 4294967296 4e8 9e18 1e19
  123456789012345678901234567890 . - + 1e 'e5' '1 e 2' '- 5' '1,5' '12abc' 'Inf' 'NaN' '-Inf')
file_names=(f1.dat f2.dat f3.dat f4.dat empty.dat out1.dat out2.dat out3.dat ./out1.dat
  nodir/x.dat adir full printer.txt f1.dat/x '' '"out1.dat"' '"a, b"' ' out2.dat ')
yes_no=(y n Y N yes ' y' 'y ' no)
controls=($'5\r' $'\t3' $'y\t' $'\x1a' $'\f' $'\e[2J' $'1\x7f' $'\x01\x02')
garbage_chars=' !"#$%&()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~'

random_text() {  # length
  local s="" i
  for ((i = 0; i < $1; i++)); do s+=${garbage_chars:$((RANDOM % ${#garbage_chars})):1}; done
  REPLY=$s
}

# A hostile answer of any kind.
hostile() {
  local r=$((RANDOM % 100))
  if ((r < 20)); then REPLY=$((RANDOM % 41))
  elif ((r < 30)); then pick yes_no
  elif ((r < 36)); then REPLY=""
  elif ((r < 46)); then REPLY="$((RANDOM % 2000 - 1000)).$((RANDOM % 1000))"
  elif ((r < 62)); then pick odd_numbers
  elif ((r < 70)); then REPLY=-$((RANDOM % 1000 + 1))
  elif ((r < 80)); then random_text $((1 + RANDOM % 20))
  elif ((r < 86)); then
    case $((RANDOM % 3)) in
      0) REPLY=$(printf '%0300d' 0 | tr 0 7) ;;
      1) random_text 300 ;;
      *) REPLY=$(printf '%0299d' 1) ;;
    esac
  elif ((r < 95)); then pick file_names
  else pick controls
  fi
}

# The session follows the dialogue roughly: each pass a source with its
# sizes (and for a simulation the seed, distribution and parameters),
# option toggles, file names, statistic choices with their extra questions,
# the samples with corrections, and mostly "y" to go on. Any answer may be
# replaced by a hostile one, and answers may be dropped or added, so the
# session drifts out of step with the dialogue as well.
say() {  # answer
  local r=$((RANDOM % 100))
  if ((r < 8)); then hostile; A+=("$REPLY")
  elif ((r < 10)); then :
  elif ((r < 12)); then A+=("$1"); hostile; A+=("$REPLY")
  else A+=("$1")
  fi
}
small() {  # n: mostly 0..n, sometimes hostile
  if ((RANDOM % 8 == 0)); then hostile; else REPLY=$((RANDOM % ($1 + 1))); fi
}

declare -a on=(0 1 0 0 0 1 1 0 0)  # options 1..8 as they stand
session() {
  A=()
  on=(0 1 0 0 0 1 1 0 0)
  local passes=$((1 + RANDOM % 4)) p
  for ((p = 0; p < passes; p++)); do
    local source n=1 m=1 r=$((RANDOM % 20))
    if ((r < 5)); then source=1; elif ((r < 7)); then source=2
    elif ((r < 14)); then source=3; elif ((r < 17)); then source=4
    else small 300; source=$REPLY; fi
    say "$source"
    case $source in
      1) pick file_names; say "$REPLY" ;;
      2)
        [ "$program" = rovin ] && { small 99; say "$REPLY"; }
        small 6; n=$REPLY; say "$n"; small 3; m=$REPLY; say "$m"
        local code=$((1 + RANDOM % 17)) parameters=0
        ((RANDOM % 10 == 0)) && { small 300; code=$REPLY; }
        say "$code"
        case $code in 4 | 5 | 10 | 13 | 14 | 15 | 17) parameters=1 ;; 7 | 9 | 11 | 12 | 16) parameters=2 ;; esac
        for ((k = 0; k < parameters; k++)); do
          if ((RANDOM % 2)); then small 9; else REPLY=0.$((RANDOM % 100)); fi
          say "$REPLY"
        done
        ;;
      3) small 6; n=$REPLY; say "$n"; small 3; m=$REPLY; say "$m" ;;
    esac
    [[ $n =~ ^[0-9]$ ]] || n=2
    [[ $m =~ ^[0-9]$ ]] || m=1
    local toggles=$((RANDOM % 4)) t k
    for ((t = 0; t < toggles; t++)); do
      say y
      k=$((1 + RANDOM % 8))
      ((RANDOM % 10 == 0)) && { small 20; k=$REPLY; }
      say "$k"
      [[ $k =~ ^[1-8]$ ]] && on[$k]=$((1 - on[k]))
    done
    say n
    if ((on[3])); then pick file_names; say "$REPLY"; fi
    if ((on[4])); then
      local kind=$((RANDOM % 4))
      say "$kind"
      case $kind in 2) ;; 3) small 3; say "$REPLY" ;; *) small 5; say "$REPLY"; small 5; say "$REPLY" ;; esac
    fi
    local histogram=0
    if ((on[5])); then
      if ((on[8])); then pick file_names; say "$REPLY"; fi
      local choices=$((RANDOM % 5)) c code
      say "$choices"
      for ((c = 0; c < choices; c++)); do
        code=$((1 + RANDOM % 28))
        say "$code"
        case $code in
          21 | 23) say 2.5 ;;
          25 | 27) small 9; say "$REPLY"; small 9; say "$REPLY" ;;
          28) histogram=1 ;;
        esac
      done
    fi
    if [ "$source" = 3 ]; then
      local j i
      for ((j = 0; j < m; j++)); do
        for ((i = 0; i < n; i++)); do small 99; say "$REPLY"; done
        if ((RANDOM % 4 == 0)); then say y; small 7; say "$REPLY"; small 99; say "$REPLY"; fi
        say n
        if ((histogram)); then
          ((RANDOM % 4 == 0)) && { say y; small 5; say "$REPLY"; small 50; say "$REPLY"; }
          say n
        fi
      done
    elif ((histogram)); then
      say n
    fi
    if ((p + 1 < passes)); then say y; else pick yes_no; say "$REPLY"; fi
  done
}

setup_scratch() {  # dir
  local dir=$1
  mkdir -p "$dir/adir"
  printf ' 3 \r\n 2 \r\n 1 \r\n 2 \r\n 3 \r\n-4.5 \r\n 1E+10 \r\n 0 \r\n' > "$dir/f1.dat"
  printf '2\n2\n1.5\n2.5\n' > "$dir/f2.dat"
  printf ' 2 \r\n 3 \r\nabc,1e39\r\n 7 \r\n' > "$dir/f3.dat"
  printf '1e30\r\n1\r\n' > "$dir/f4.dat"
  : > "$dir/empty.dat"
  ln -s /dev/full "$dir/full"
  case $((RANDOM % 10)) in
    0 | 1) ln -s /dev/full "$dir/printer.txt" ;;
    2) mkdir "$dir/printer.txt" ;;
  esac
}

file_messages='Bad file name or number|File not found|Path not found|Bad file name|File already open|Too many files|Permission denied|Path/File access error|Disk full|Disk-media error|Device I/O error|Input past end of file|Overflow'
printer_messages='Device unavailable|Out of paper|Device fault'

# The fatal report the screen ends with, or nothing.
report_message() {  # screen
  tail -c 400 "$1" | tr -d '\r' | grep -E ' in module [A-Z ]{8} at address [0-9A-F]{4}:[0-9A-F]{4}$' |
    tail -1 | sed 's/ in module .*//'
}

sanitizer_report() {  # stderr
  grep -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: AddressSanitizer' "$1"
}

# Runs one session; sets status and kind ("ended", "long", "hang").
run_session() {  # program dir input
  local program=$1 dir=$2 input=$3
  (cd "$dir" && exec "$bin_dir/$program" < "$input" > "$work/screen" 2> "$work/stderr") &
  pid=$!
  local start=$SECONDS last_size=-1 size polls=0 still=0
  kind=ended
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.01
    polls=$((polls + 1))
    ((polls % 25 == 0)) || continue  # about every quarter second
    size=$(stat -c %s "$work/screen")
    ((size == last_size)) && still=$((still + 1)) || still=0
    last_size=$size
    # A source on /dev/full is an endless item of NUL bytes: reading it
    # never ends, as reading such a device never does.
    if ((still >= 4)) && ls -l "/proc/$pid/fd" 2>/dev/null | grep -q ' -> /dev/full$'; then
      kind=endless
    elif ((SECONDS - start >= per_session)); then
      ((still == 0)) && kind=long || kind=hang
    else
      continue
    fi
    kill -TERM "$pid" 2>/dev/null
    break
  done
  wait "$pid"
  status=$?
  pid=""
}

fail() {  # seed program what
  echo "FAIL: seed $1 ($2): $3"
  cp "$work/input" "$keep/seed-$1.input"
  failures=$((failures + 1))
}

started=$SECONDS
seed=0
sessions=0
[ -n "${SESSION_ONLY:-}" ] && seed=$((SESSION_ONLY - 1))
while ((SECONDS - started < seconds)); do
  seed=$((seed + 1))
  [ -n "${SESSION_ONLY:-}" ] && ((seed > SESSION_ONLY)) && { seed=$SESSION_ONLY; break; }
  sessions=$((sessions + 1))
  RANDOM=$seed
  program=rovak
  ((seed % 2)) && program=rovin
  dir=$work/run
  rm -rf "$dir"
  mkdir -p "$dir"
  setup_scratch "$dir"
  rm -rf "$work/pristine"
  cp -a "$dir" "$work/pristine"
  session
  printf '%s\n' "${A[@]}" > "$work/input"

  run_session "$program" "$dir" "$work/input"
  [ -n "${SESSION_ONLY:-}" ] && { cp "$work/input" "$keep/seed-$seed.input"; cp -a "$dir" "$keep/seed-$seed.dir"; cp "$work/screen" "$keep/seed-$seed.screen"; }
  # Whatever the end, every file the session wrote holds whole CR LF lines.
  while read -r f; do
    cmp -s "$dir/$f" "$work/pristine/$f" && continue
    if [ -s "$dir/$f" ] && { [ "$(tail -c 2 "$dir/$f" | od -An -tx1 | tr -d ' \n')" != 0d0a ] ||
                             grep -qv $'\r$' "$dir/$f"; }; then
      fail "$seed" "$program" "$f does not hold whole CR LF lines"
    fi
  done < <(cd "$dir" && find . -type f -printf '%P\n')
  if [ "$kind" = hang ]; then
    fail "$seed" "$program" "no progress for $per_session s"; count hang; continue
  fi
  if [ "$kind" = long ]; then
    count "long pass, stopped"
    echo "seed $seed ($program): a long pass, stopped after $per_session s"
    continue
  fi
  if [ "$kind" = endless ]; then count "source /dev/full read without end, stopped"; continue; fi

  if report=$(sanitizer_report "$work/stderr"); then
    if grep -qE 'allocation-size-too-big|allocator is out of memory|requested allocation size .* exceeds|failed to allocate' "$work/stderr" &&
       [ -n "$release_dir" ]; then
      # The same session in the optimised build, with the same ceiling.
      rm -rf "$dir"; mkdir -p "$dir"; RANDOM=$seed; setup_scratch "$dir"
      (cd "$dir" && ulimit -v $(((allocation_limit_mb + 64) * 1024)) &&
        exec timeout "$per_session" "$release_dir/$program" < "$work/input" > "$work/screen" 2> "$work/stderr")
      status=$?
      if [ "$status" = 1 ] && [ "$(report_message "$work/screen")" = "Out of memory" ]; then
        count "1: Out of memory (sanitizer allocator limit)"
      else
        fail "$seed" "$program" "sanitizer allocation report, optimised build status $status"
      fi
      continue
    fi
    fail "$seed" "$program" "sanitizer: $report"; count sanitizer; continue
  fi

  case $status in
    0) count "0: declined to go on" ;;
    2)
      if grep -qx 'end of input' "$work/stderr"; then count "2: end of input"
      else fail "$seed" "$program" "status 2 without 'end of input'"; fi
      ;;
    1)
      message=$(report_message "$work/screen")
      if [ "$message" = "Out of memory" ]; then
        count "1: Out of memory"
      elif [ -n "$message" ] && grep -qxE "$file_messages" <<< "$message" &&
           grep -qE 'file name= |file name for (input|output) data ' "$work/screen"; then
        count "1: $message"
      elif [ -n "$message" ] && grep -qxE "$printer_messages" <<< "$message"; then
        count "1: $message"
      else
        fail "$seed" "$program" "status 1 with report '$message'"
      fi
      ;;
    *) fail "$seed" "$program" "status $status; $(head -c 300 "$work/stderr")" ;;
  esac
done

echo "$sessions sessions in $((SECONDS - started)) s (last seed $seed):"
for k in "${!outcomes[@]}"; do printf '  %6d  %s\n' "${outcomes[$k]}" "$k"; done | sort -k2
if ((failures > 0)); then
  echo "$failures failing sessions; inputs kept in $keep"
  exit 1
fi
rm -rf "$work"
