# The real services the cluster cases start (sourced by cluster_cases.sh):
# a one-node Slurm with its munge, and sshd on 127.0.0.1. Everything lives
# in $work (a fresh temporary folder), listens on loopback ports free at the
# time, runs in the foreground as a child of the test, and is stopped by pid
# with every process below it; every wait is bounded.

service_pids=()
# The daemons live in the system's sbin folders.
PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin"

# free_ports N: N TCP ports on 127.0.0.1 that nothing listens on now.
free_ports() {
  python3 - "$1" <<'P'
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
P
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 0.2 s until it
# succeeds; after SECONDS the case fails, naming WHAT.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local tries=$((seconds * 5))
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "no $what after ${seconds} s"
    sleep 0.2
  done
}

alive() {  # alive PID: the process exists and is not a zombie
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

descendants() {  # descendants PID: every process below PID, children first
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}

# stop_tree PID: TERM to the process and all below it (found before the
# signal, since they are reparented once it ends), KILL after 10 s.
stop_tree() {
  local pid=$1 tries=50 p
  local tree
  tree="$(descendants "$pid") $pid"
  for p in $tree; do kill -TERM "$p" 2>/dev/null; done
  for p in $tree; do
    while alive "$p" && [ "$tries" -gt 0 ]; do
      tries=$((tries - 1))
      sleep 0.2
    done
    alive "$p" && kill -KILL "$p" 2>/dev/null
  done
  wait "$pid" 2>/dev/null
  return 0
}

# start_service NAME LOG COMMAND...: COMMAND in the background, its output
# in LOG; its pid is kept for stop_services.
start_service() {
  local name=$1 log=$2
  shift 2
  "$@" </dev/null >"$log" 2>&1 &
  service_pids+=("$!")
  eval "${name}_pid=$!"
}

stop_services() {
  local k
  for ((k = ${#service_pids[@]} - 1; k >= 0; k--)); do stop_tree "${service_pids[k]}"; done
  service_pids=()
# The daemons live in the system's sbin folders.
PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin"
}

# --- munge and a one-node Slurm ---------------------------------------------

# start_slurm: munged, slurmctld and slurmd -N wbnode on 127.0.0.1, with
# SLURM_CONF exported for sbatch, squeue and wbstudy; returns once the
# scheduler has run a cycle and the node is idle.
start_slurm() {
  local host ports ctld_port node_port
  host=$(hostname -s)
  # munged wants every folder above its socket searchable, its key folder
  # private.
  chmod 755 "$work"
  mkdir -m 700 "$work/munge-key"
  mkdir -m 755 "$work/munge" "$work/slurm" "$work/slurm/state" "$work/slurm/spool"
  if ! mungekey --create --keyfile="$work/munge-key/munge.key" >/dev/null 2>&1; then
    dd if=/dev/urandom of="$work/munge-key/munge.key" bs=1024 count=1 2>/dev/null
  fi
  chmod 600 "$work/munge-key/munge.key"
  start_service munged "$work/munge/out.log" munged --foreground --force \
    --socket="$work/munge/munge.socket" --key-file="$work/munge-key/munge.key" \
    --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
    --seed-file="$work/munge/seed"
  wait_until 10 "munge socket" test -S "$work/munge/munge.socket"

  read -r ctld_port node_port <<<"$(free_ports 2)"
  cat >"$work/slurm/slurm.conf" <<EOF
ClusterName=wbtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$work/slurm/state
SlurmdSpoolDir=$work/slurm/spool/%n
SlurmctldPidFile=$work/slurm/slurmctld.pid
SlurmdPidFile=$work/slurm/slurmd.pid
SlurmctldLogFile=$work/slurm/slurmctld.log
SlurmdLogFile=$work/slurm/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerParameters=batch_sched_delay=0
ReturnToService=2
MinJobAge=300
NodeName=wbnode NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=wbpart Nodes=wbnode Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF="$work/slurm/slurm.conf"
  start_service slurmctld "$work/slurm/ctld.out" slurmctld -D -i
  start_service slurmd "$work/slurm/d.out" slurmd -D -N wbnode
  # A job submitted before the scheduler's first cycle waits about 10 s.
  wait_until 30 "scheduler cycle" scheduler_has_cycled
  wait_until 30 "idle node" node_is_idle
}

scheduler_has_cycled() {
  sdiag 2>/dev/null | awk '/Last cycle:/ { if ($3 > 0) found = 1; exit } END { exit !found }'
}

node_is_idle() { [ "$(sinfo -h -n wbnode -o %T 2>/dev/null)" = idle ]; }

queue_is_empty() { [ -z "$(squeue -h 2>/dev/null)" ] && squeue -h >/dev/null 2>&1; }

# The job steps' slurmstepd leave slurmd's tree; they are found by the
# SLURM_CONF they inherited from it.
our_slurmstepds() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = slurmstepd ] || continue
    tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "SLURM_CONF=$SLURM_CONF" && echo "$pid"
  done
}

stop_slurm() {
  local pid tries=100
  if [ -n "${SLURM_CONF:-}" ]; then
    scancel --full --user=root >/dev/null 2>&1
    while [ "$tries" -gt 0 ] && ! queue_is_empty; do
      tries=$((tries - 1))
      sleep 0.2
    done
    for pid in $(our_slurmstepds); do stop_tree "$pid"; done
  fi
  stop_services
}

# --- sshd on 127.0.0.1 --------------------------------------------------------

# start_sshd NAME...: one sshd per NAME on a free loopback port, all taking
# the key $work/ssh/client_key for root, and $work/ssh/config naming each
# host NAME for ssh -F.
start_sshd() {
  local name port
  mkdir -p "$work/ssh"
  # sshd's privilege-separation folder is fixed at build time; the package
  # makes it, and so does this, where it is missing.
  [ -d /run/sshd ] || mkdir -m 755 /run/sshd
  ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/client_key"
  cp "$work/ssh/client_key.pub" "$work/ssh/authorized_keys"
  : >"$work/ssh/config"
  for name in "$@"; do
    port=$(free_ports 1)
    # StrictModes no: the keys live below /tmp.
    cat >"$work/ssh/$name.sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/ssh/host_key
AuthorizedKeysFile $work/ssh/authorized_keys
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PidFile none
PrintMotd no
PrintLastLog no
MaxStartups 100
MaxSessions 100
SetEnv PARALLEL_HOME=$work/parallel-home
LogLevel INFO
EOF
    cat >>"$work/ssh/config" <<EOF
Host $name
  HostName 127.0.0.1
  Port $port
  User root
  IdentityFile $work/ssh/client_key
  IdentitiesOnly yes
  UserKnownHostsFile /dev/null
  StrictHostKeyChecking no
  BatchMode yes
  LogLevel ERROR
EOF
    start_service "sshd_$name" "$work/ssh/$name.log" "$(type -P sshd)" -D -e \
      -f "$work/ssh/$name.sshd_config"
    wait_until 10 "sshd $name" ssh -F "$work/ssh/config" "$name" true
  done
}
