#!/usr/bin/env bash
# wbstudy on a real Slurm and real ssh hosts: cluster_cases.sh BIN_DIR CASE
# starts a one-node Slurm (slurm) or two sshd on 127.0.0.1 (ssh) in a fresh
# temporary folder, runs a small study through it and compares every
# results file with a local run's, byte for byte. Exit 77: skipped, where
# this machine cannot start them (not root); a program missing fails it.
set -u
source "$(dirname "$0")/../../cmake/packages.sh"
bin=$(cd "$1" && pwd)
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
wbstudy="$bin/wbstudy"
work=$(mktemp -d)
cd "$work" || exit 1

. "$here/study_helpers.sh"
. "$here/services.sh"

skip() { echo "$*: case skipped"; exit 77; }
[ "$(id -u)" = 0 ] || skip "the daemons run as root and this is user $(id -un)"
need python3

# The study runs in a folder whose name GNU parallel, a shell or a batch
# script would read as code; its results must be the local run's.
study_dir='study {} {= "x" =} $(touch PWNED) it'"'"'s'

same_as_local() {  # same_as_local DIR HOW
  for c in c001 c002 c003 c004; do
    cmp -s -- "local/$c/results.txt" "$1/$c/results.txt" || fail "$2: $c differs from the local run"
  done
}

make_study local
ws run local -j 2
expect_status 0 "the local run"

case "$case_name" in
slurm)
  for tool in munged slurmctld slurmd sbatch squeue sinfo sdiag scancel; do need "$tool"; done
  trap 'stop_slurm; rm -rf "$work"' EXIT
  start_slurm
  make_study "$study_dir" --no-registry
  ws run --slurm --submit -j 2 --partition wbpart --time 5 -- "$study_dir"
  expect_status 0 "a submitted run"
  expect_in out.txt "4 conditions: 0 complete, 4 to run as Slurm job "
  expect_in out.txt "all 4 conditions complete"
  expect_in "$study_dir/study.sbatch" "#SBATCH --partition=wbpart"
  expect_in "$study_dir/study.sbatch" "#SBATCH --time=5"
  expect_in "$study_dir/study.sbatch" "#SBATCH --array=1-4%2"
  same_as_local "$study_dir" "Slurm"
  grep -q "c002 (" "$study_dir/c002/slurm.out" || fail "task 2's output is not in c002/slurm.out"
  # A Slurm task's record leaves out slurm.out, Slurm's file: a rerun here
  # makes every recorded file again.
  ws verify "$study_dir" --conditions 2
  expect_status 0 "verify of a condition run by Slurm"

  # One results file cut short: a second submission runs that condition alone.
  head -c 1000 "local/c003/results.txt" >"$study_dir/c003/results.txt"
  # Each run adds its command to commands.txt; nothing else outside c003 may change.
  before=$(fingerprint "$study_dir" | grep -v '^c003/\|^study.sbatch \|^commands.txt ')
  ws run --slurm --submit -- "$study_dir"
  expect_status 0 "the resubmitted run"
  expect_in out.txt "4 conditions: 3 complete, 1 to run as Slurm job "
  expect_in out.txt "c003 (N=40, dist=3, seed=-21144): done"
  [ "$(grep -c ': done' out.txt)" = 1 ] || fail "more than c003 ran: $(cat out.txt)"
  [ "$before" = "$(fingerprint "$study_dir" | grep -v '^c003/\|^study.sbatch \|^commands.txt ')" ] ||
    fail "another condition's files changed"
  same_as_local "$study_dir" "Slurm, resubmitted"

  # A task that fails is reported by its condition, with the reason.
  sed '$ s/^n$/y/' template.txt >running-out.txt
  ws grid running-out.txt N=10 dist=3 --draws 24000 --no-registry -o failing
  ws run --slurm --submit failing
  expect_status 1 "a failing task"
  expect_in err.txt "c001 (N=10, dist=3, seed=0): the answers in "
  expect_in err.txt "ran out before rovin ended (end of input, status 2)"
  expect_in err.txt "1 of 1 conditions did not complete: c001"
  ws status failing
  expect_in out.txt "c001 (N=10, dist=3, seed=0): failed: the answers in "

  # A task cancelled while it runs: its condition is said with Slurm's words.
  printf '#!/bin/sh\nexec sleep 60\n' >slow
  chmod +x slow
  ws grid template.txt N=10 dist=3 --draws 24000 --no-registry -o cancelled
  "$wbstudy" run --slurm --submit --program "$work/slow" cancelled >out.txt 2>err.txt &
  follower=$!
  wait_until 20 "running task" test -e cancelled/c001/running
  scancel --full --user=root
  wait_until 20 "end of the follower" test ! -e /proc/$follower/stat -o "$(cut -d' ' -f3 /proc/$follower/stat 2>/dev/null)" = Z
  wait "$follower"
  status=$?
  expect_status 1 "a cancelled task"
  expect_in err.txt "c001 (N=10, dist=3, seed=0): its Slurm task "
  expect_in err.txt "_1 ended CANCELLED before the condition's exit status was recorded"
  expect_in err.txt "CANCELLED AT"
  expect_in err.txt "; its output is $work/cancelled/c001/slurm.out"
  [ -e cancelled/c001/running ] && fail "the cancelled task's marker stayed"
  [ -z "$(find "$work" -name PWNED)" ] || fail "a command other than the programs ran"
  ;;

ssh)
  for tool in sshd ssh ssh-keygen parallel; do need "$tool"; done
  trap 'stop_services; rm -rf "$work"' EXIT
  # parallel keeps its files under PARALLEL_HOME, here, not in the home folder.
  export PARALLEL_HOME="$work/parallel-home"
  mkdir -p "$PARALLEL_HOME"
  start_sshd hosta hostb
  make_study "$study_dir" --no-registry
  ws run -j 2 --ssh "ssh -F $work/ssh/config" --sshlogin 2/hosta --sshlogin 2/hostb -- "$study_dir"
  expect_status 0 "a run on two ssh hosts"
  expect_in out.txt "all 4 conditions complete"
  same_as_local "$study_dir" "ssh"
  for host in hosta hostb; do
    grep -q "Accepted publickey for root" "$work/ssh/$host.log" || fail "no condition ran on $host"
  done
  # The resume rule holds there too: a cut results file is the one run again.
  head -c 1000 "local/c002/results.txt" >"$study_dir/c002/results.txt"
  ws run --ssh "ssh -F $work/ssh/config" --sshlogin 1/hosta -- "$study_dir"
  expect_status 0 "a resumed run on an ssh host"
  expect_in out.txt "4 conditions: 3 complete, 1 to run"
  [ "$(grep -c ': done' out.txt)" = 1 ] || fail "more than c002 ran: $(cat out.txt)"
  same_as_local "$study_dir" "ssh, resumed"
  [ -z "$(find "$work" -name PWNED)" ] || fail "a command other than the programs ran"
  ;;

*)
  fail "no case $case_name"
  ;;
esac
echo "ok: $case_name"
