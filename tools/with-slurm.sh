#!/usr/bin/env bash
# Runs a command beside a one-node Slurm cluster of its own: munged, slurmctld and slurmd started
# from a configuration in a temporary directory (free ports, the node's CPUs and memory read from
# this machine; no system configuration read or written), with SLURM_CONF exported to the command.
# The daemons are stopped by the process ids recorded at their start, and the directory removed,
# however the command ends. A cluster that does not come up is a failure, with its logs shown.
# With SLURM_SCHEDULER_PARAMETERS set, the configuration has that SchedulerParameters line.
# Usage: tools/with-slurm.sh COMMAND [ARG...]
set -uo pipefail

[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
for cmd in munged mungekey slurmctld slurmd sinfo squeue scancel sbatch python3; do
  command -v "$cmd" >/dev/null || { echo "with-slurm: '$cmd' not found (tools/install-deps.sh slurm)" >&2; exit 1; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/slurm-node.XXXXXX") || exit 1
chmod 711 "$dir"  # munged wants its socket's directories searchable
munged_pid='' ctld_pid='' slurmd_pid='' cmd_pid=''

show_logs() {
  local d f
  for d in munged slurmctld slurmd; do
    # A daemon in the foreground logs to its file and to stderr; stderr alone before the file opens.
    f=$dir/$d.log
    [ -s "$f" ] || f=$dir/$d.out
    [ -s "$f" ] || continue
    echo "---- $d: ${f##*/} (last lines) ----" >&2
    tail -n "${1:-40}" "$f" >&2
  done
}

# stop PID NAME [-]: TERM, up to 10 s for it to end, then KILL; with "-", to the process group
# that PID leads. Only a process this script started.
stop() {
  local pid=$1 target=$1 i
  [ -n "$pid" ] || return 0
  [ "${3:-}" = - ] && target=-$pid
  kill -TERM -- "$target" 2>/dev/null || return 0
  for i in $(seq 50); do kill -0 -- "$target" 2>/dev/null || break; sleep 0.2; done
  kill -0 -- "$target" 2>/dev/null && { echo "with-slurm: $2 ($pid) did not stop; killed" >&2; kill -KILL -- "$target" 2>/dev/null; }
  wait "$pid" 2>/dev/null
  return 0
}

cleanup() {
  local status=$? i
  trap - EXIT INT TERM
  set +m
  stop "$cmd_pid" "the command" -
  if [ -n "$ctld_pid" ] && kill -0 "$ctld_pid" 2>/dev/null; then
    # Jobs still there are cancelled first, so that none outlives the daemons.
    scancel --quiet --user="$(id -un)" 2>/dev/null
    for i in $(seq 50); do
      [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  stop "$slurmd_pid" slurmd
  stop "$ctld_pid" slurmctld
  stop "$munged_pid" munged
  rm -rf "$dir"
  echo "== one-node Slurm stopped (munged ${munged_pid:--}, slurmctld ${ctld_pid:--}, slurmd ${slurmd_pid:--});" \
    "${dir##*/} $([ -e "$dir" ] && echo 'NOT removed' || echo removed)" >&2
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "with-slurm: $*" >&2
  show_logs 60
  exit 1
}

# Two free TCP ports, asked of the kernel.
read -r ctld_port slurmd_port < <(python3 - <<'EOF'
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))
for x in s: x.close()
EOF
)
[ -n "$slurmd_port" ] || fail "no free port found"

host=$(hostname -s)
node=$(slurmd -C 2>/dev/null | head -1)
cpus=$(sed -nE 's/.*CPUs=([0-9]+).*/\1/p' <<<"$node")
mem=$(sed -nE 's/.*RealMemory=([0-9]+).*/\1/p' <<<"$node")
[ -n "$cpus" ] && [ -n "$mem" ] || fail "slurmd -C gave no CPUs and memory: '$node'"
user=$(id -un)

mkdir -p "$dir/state" "$dir/spool" "$dir/munge"
chmod 711 "$dir/munge"
mungekey --create --keyfile="$dir/munge/munge.key" >/dev/null 2>&1 ||
  dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
chmod 600 "$dir/munge/munge.key"
socket=$dir/munge/munge.socket

cat >"$dir/slurm.conf" <<EOF
ClusterName=onenode
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
KillWait=2
MinJobAge=600
InactiveLimit=0
SlurmdTimeout=60
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$mem State=UNKNOWN
PartitionName=main Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
if [ -n "${SLURM_SCHEDULER_PARAMETERS:-}" ]; then
  case $SLURM_SCHEDULER_PARAMETERS in
    *[!a-z0-9_=,.]*) fail "SLURM_SCHEDULER_PARAMETERS must be Slurm's key=value,... form, not '$SLURM_SCHEDULER_PARAMETERS'" ;;
  esac
  echo "SchedulerParameters=$SLURM_SCHEDULER_PARAMETERS" >>"$dir/slurm.conf"
fi
export SLURM_CONF=$dir/slurm.conf
export USER=${USER:-$user}  # batchtools asks squeue for the jobs of \$USER

munged -F --force --socket="$socket" --key-file="$dir/munge/munge.key" --pid-file="$dir/munge/munged.pid" \
  --log-file="$dir/munged.log" --seed-file="$dir/munge/munged.seed" >>"$dir/munged.log" 2>&1 &
munged_pid=$!
for i in $(seq 50); do [ -S "$socket" ] && break; kill -0 "$munged_pid" 2>/dev/null || break; sleep 0.1; done
[ -S "$socket" ] || fail "munged did not start"

slurmctld -D -i -f "$dir/slurm.conf" >"$dir/slurmctld.out" 2>&1 &
ctld_pid=$!
slurmd -D -f "$dir/slurm.conf" >"$dir/slurmd.out" 2>&1 &
slurmd_pid=$!

# The node is ready when the controller reports it idle.
state=''
for i in $(seq 150); do
  kill -0 "$ctld_pid" 2>/dev/null || fail "slurmctld ended at start"
  kill -0 "$slurmd_pid" 2>/dev/null || fail "slurmd ended at start"
  state=$(sinfo -h -N -o %T 2>/dev/null | head -1)
  [ "$state" = idle ] && break
  sleep 0.2
done
[ "$state" = idle ] || fail "the node is not idle after 30 s (state: '${state:-none}')"
echo "== one-node Slurm up: $cpus CPUs, $mem MB, ports $ctld_port/$slurmd_port (pids $munged_pid $ctld_pid $slurmd_pid)"

# In the background and in a process group of its own, so that a signal to this script runs the
# cleanup at once, not once the command is done, and the cleanup ends the command and its children.
set -m
"$@" &
cmd_pid=$!
wait "$cmd_pid"
status=$?
set +m
cmd_pid=''
[ $status -eq 0 ] || { echo "with-slurm: '$*' failed ($status)" >&2; show_logs 20; }
exit $status
