#!/usr/bin/env bash
# WORKBENCH_DRAWS as a study planner meets it: every pass appends "pass P
# uniforms D" to the file it names (P the pass of the run, D the uniforms
# the pass drew), made with mode 0644 when missing; nothing else of the run
# changes; a file that cannot be appended to (a link, a missing directory)
# costs one line on standard error a pass and nothing else; empty, the
# variable is as unset.
# usage: draws_file.sh BIN_DIR
set -u
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
umask 022
failed=0
fail() { echo "FAIL: $*"; failed=1; }

printf ' 2 \r\n 1 \r\n 1 \r\n 2 \r\n' > data.dat
# 5 x 3 uniform values, a pass from a file, 4 x 2 exponential values.
seed_rovak="" seed_rovin=4711
answers() {  # program
  local seed=$seed_rovak
  [ "$1" = rovin ] && seed=$seed_rovin
  printf '%s\n' 2 $seed 5 3 1 n 1 1 y  1 data.dat n 1 1 y  2 $seed 4 2 4 2 n 1 1 n
}
expected_draws='pass 1 uniforms 15
pass 2 uniforms 0
pass 3 uniforms 8'

for p in rovak rovin; do
  answers $p > answers.txt
  run() {  # the run with WORKBENCH_DRAWS as the environment has it
    if [ $p = rovak ]; then "$bin/$p" --clock 13:07:42 < answers.txt; else "$bin/$p" < answers.txt; fi \
      > screen 2> err
    status=$?
  }
  (unset WORKBENCH_DRAWS; run; mv screen screen.ref; echo $status > status.ref)
  [ "$(cat status.ref)" = 0 ] || fail "$p: the run ended with status $(cat status.ref)"

  printf 'earlier line\n' > draws.txt
  WORKBENCH_DRAWS=draws.txt run
  [ "$(cat draws.txt)" = "earlier line
$expected_draws" ] || fail "$p: draws file: $(cat draws.txt | tr '\n' '|')"
  cmp -s screen screen.ref || fail "$p: the screen changed with WORKBENCH_DRAWS"
  [ -s err ] && fail "$p: standard error: $(cat err)"
  [ $status = 0 ] || fail "$p: status $status with WORKBENCH_DRAWS"

  rm -f new.txt
  WORKBENCH_DRAWS=$work/new.txt run
  [ "$(cat new.txt)" = "$expected_draws" ] || fail "$p: new draws file: $(tr '\n' '|' < new.txt)"
  [ "$(stat -c %a new.txt)" = 644 ] || fail "$p: new draws file has mode $(stat -c %a new.txt)"

  # name|value of WORKBENCH_DRAWS|the error each pass reports
  while IFS='|' read -r name value error; do
    rm -f target.txt
    ln -sfn target.txt link.txt
    WORKBENCH_DRAWS=$value run
    cmp -s screen screen.ref || fail "$p $name: the screen changed"
    [ $status = 0 ] || fail "$p $name: status $status"
    [ -e target.txt ] && fail "$p $name: the link was followed"
    if [ -z "$error" ]; then
      [ -s err ] && fail "$p $name: standard error: $(cat err)"
      continue
    fi
    line="$p: cannot append to the draws file $value: $error"
    [ "$(cat err)" = "$line
$line
$line" ] || fail "$p $name: standard error: $(tr '\n' '|' < err)"
  done <<'EOF'
a link|link.txt|Too many levels of symbolic links
a missing directory|no/such/draws.txt|No such file or directory
a directory|.|Is a directory
empty||
EOF
done

[ $failed = 0 ] && echo "draws file: appended pass by pass, nothing else changed, failures said"
exit $failed
