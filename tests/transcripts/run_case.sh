#!/usr/bin/env bash
# Runs one transcript case: the answers in <case>/input are piped into the
# program named in <case>/program, in a fresh directory holding the files of
# <case>/setup, with the arguments of <case>/args (one a line) when there is
# one; the screen (stdout) must equal <case>/screen byte for byte,
# the exit status <case>/status (0 when absent), and every file under
# <case>/expect the file of that name left in the directory; where the case
# has <case>/stderr, standard error must equal it too.
# With WB_UPDATE=1 the expected files are written from the run instead.
set -u
source "$(dirname "$0")/../../cmake/packages.sh"
bin_dir=$(cd "$1" && pwd)
case_dir=$(cd "$2" && pwd)
program=$(cat "$case_dir/program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -d "$case_dir/setup" ]; then cp -a "$case_dir/setup/." "$work/"; fi
input="$case_dir/input"
[ -f "$input" ] || input=/dev/null
args=()
if [ -f "$case_dir/args" ]; then mapfile -t args < "$case_dir/args"; fi
# A case may fix the time of day (ROVAK seeds its generator from it).
clock=()
if [ -f "$case_dir/faketime" ]; then
  need faketime
  clock=(faketime -f "$(cat "$case_dir/faketime")")
  # faketime is preloaded ahead of the sanitizer runtime of the ASan build.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
fi
# The time limit only stops a run that hangs: the longest case takes a
# second here and near a minute under the sanitizers on a loaded machine.
(cd "$work" && timeout 600 "${clock[@]}" "$bin_dir/$program" "${args[@]}" < "$input" > "$work/.screen" 2> "$work/.stderr")
status=$?
expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(cat "$case_dir/status")

if [ "${WB_UPDATE:-0}" = 1 ]; then
  cp "$work/.screen" "$case_dir/screen"
  [ -f "$case_dir/stderr" ] && cp "$work/.stderr" "$case_dir/stderr"
  [ "$status" = 0 ] && rm -f "$case_dir/status" || echo "$status" > "$case_dir/status"
  rm -rf "$case_dir/expect"
  (cd "$work" && find . -type f ! -name .screen ! -name .stderr -printf '%P\n') | while read -r f; do
    if [ -f "$case_dir/setup/$f" ] && cmp -s "$case_dir/setup/$f" "$work/$f"; then continue; fi
    mkdir -p "$(dirname "$case_dir/expect/$f")"
    cp "$work/$f" "$case_dir/expect/$f"
  done
  echo "updated $case_dir"
  exit 0
fi

failed=0
if ! cmp -s "$case_dir/screen" "$work/.screen"; then
  echo "screen differs from $case_dir/screen:"
  diff <(cat -A "$case_dir/screen") <(cat -A "$work/.screen") | head -40
  failed=1
fi
if [ -f "$case_dir/stderr" ] && ! cmp -s "$case_dir/stderr" "$work/.stderr"; then
  echo "standard error differs from $case_dir/stderr:"
  diff "$case_dir/stderr" "$work/.stderr" | head -20
  failed=1
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status; stderr:"
  cat "$work/.stderr"
  failed=1
fi
if [ -d "$case_dir/expect" ]; then
  while read -r f; do
    if ! cmp -s "$case_dir/expect/$f" "$work/$f"; then
      echo "file $f differs from $case_dir/expect/$f:"
      diff <(cat -A "$case_dir/expect/$f") <(cat -A "$work/$f" 2>&1) | head -20
      failed=1
    fi
  done < <(cd "$case_dir/expect" && find . -type f -printf '%P\n')
fi
exit $failed
