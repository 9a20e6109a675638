#!/usr/bin/env bash
# Runs the steps of `make test` side by side: each step NAME is the make target step-NAME, its
# output in build/steps/NAME.log. A step may say how many cores it keeps busy, NAME:CORES
# (default 1; 0 for one that mostly waits, which starts at its turn whatever is free); steps start
# in the order given as their cores are free (a later, narrower step fills cores a wider one waits
# for), with TOPLN_JOBS set to their cores, and a step wider than the machine runs with all of it. Every step runs even when one fails; the log of each failed
# step is shown, then one line per step, then the final line "N passed, N failed". Fails when any
# step fails.
# Usage: tools/run-steps.sh STEP[:CORES]...     (cores: TEST_JOBS, default nproc)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

slots=${TEST_JOBS:-$(nproc)}
[ "$slots" -ge 1 ] 2>/dev/null || slots=1
logs=build/steps
rm -rf "$logs" && mkdir -p "$logs"
make=${MAKE:-make}

names=() cores=()
for s in "$@"; do
  names+=("${s%%:*}")
  c=${s#*:}; [ "$c" = "$s" ] && c=1
  [ "$c" -gt "$slots" ] && c=$slots
  cores+=("$c")
done
declare -A pid_of=() start_of=() secs_of=() rc_of=()
free=$slots next=0 running=0 t0=$(date +%s)
echo "== ${#names[@]} steps on $slots cores; logs in $logs/"

# Starts step i in the background.
start() {
  local i=$1 name=${names[$1]}
  TOPLN_JOBS=${cores[$i]} "$make" --no-print-directory "step-$name" >"$logs/$name.log" 2>&1 &
  pid_of[$i]=$!
  start_of[$i]=$(date +%s)
  free=$((free - cores[i])) running=$((running + 1))
}
# Waits for any one running step to end and records it.
reap() {
  local i ended status
  wait -n -p ended; status=$?
  for i in "${!pid_of[@]}"; do
    [ "${pid_of[$i]}" = "$ended" ] || continue
    rc_of[$i]=$status secs_of[$i]=$(( $(date +%s) - start_of[$i] ))
    unset "pid_of[$i]"
    free=$((free + cores[i])) running=$((running - 1))
    printf '  %-4s %-22s %4ss  (%ss in)\n' "$([ "$status" -eq 0 ] && echo ok || echo FAIL)" \
      "${names[$i]}" "${secs_of[$i]}" "$(( $(date +%s) - t0 ))"
  done
}
# Stops the running steps (their process groups) when this script is interrupted.
stop() {
  local p
  for p in "${pid_of[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null; done
  exit 130
}
trap stop INT TERM
set -m  # each background step in a process group of its own, which stop() can end whole

# The next step to start: the first of the list not started whose cores are free (the first not
# started at all when nothing runs), or none.
pick() {
  local i
  for i in "${!names[@]}"; do
    [ -z "${started[$i]:-}" ] || continue
    if [ "${cores[$i]}" -le "$free" ] || [ "$running" -eq 0 ]; then echo "$i"; return; fi
  done
}
declare -A started=()
while [ "$next" -lt "${#names[@]}" ] || [ "$running" -gt 0 ]; do
  i=$(pick)
  if [ -n "$i" ]; then
    started[$i]=1; start "$i"; next=$((next + 1))
  else
    reap
  fi
done

passed=0 failed=0
for i in "${!names[@]}"; do
  if [ "${rc_of[$i]}" -eq 0 ]; then passed=$((passed + 1)); continue; fi
  failed=$((failed + 1))
  echo
  echo "== FAILED: ${names[$i]} (exit status ${rc_of[$i]}); the end of $logs/${names[$i]}.log:"
  tail -n 60 "$logs/${names[$i]}.log"
done
echo
echo "== steps (wall time; the last line of each log)"
for i in "${!names[@]}"; do
  printf '  %-4s %-22s %4ss  %s\n' "$([ "${rc_of[$i]}" -eq 0 ] && echo ok || echo FAIL)" "${names[$i]}" \
    "${secs_of[$i]}" "$(grep -v '^[[:space:]]*$' "$logs/${names[$i]}.log" | tail -n 1 | cut -c1-100 | iconv -c -f utf-8 -t utf-8)"
done
echo "== all steps: $(( $(date +%s) - t0 ))s on $slots cores"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
