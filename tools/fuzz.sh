#!/usr/bin/env bash
# Builds the libFuzzer target (the newest clang with libFuzzer, AddressSanitizer +
# UndefinedBehaviorSanitizer, the library instrumented for coverage and the sanitizers too) and
# runs it for a bounded time on the committed seed corpus. Prints the executions and the final coverage (cov: edges, ft: features);
# a run that stops on a finding says so and fails.
# Usage: tools/fuzz.sh [seconds]    (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
dir=build/fuzz
# The preset "fuzz", with the newest installed clang that has libFuzzer.
clangxx=$(tools/find-clang.sh) || { echo "fuzz: no clang++ with libFuzzer (tools/install-deps.sh fuzz)" >&2; exit 1; }
cmake --preset fuzz -DCMAKE_CXX_COMPILER="$clangxx" >/dev/null
cmake --build --preset fuzz -j "${TOPLN_JOBS:-$(nproc)}" >/dev/null
sections=$(objdump -h "$dir/libTOPLNseasonal.so")
if ! grep -q __sancov <<<"$sections"; then
  echo "fuzz: the library has no coverage instrumentation" >&2
  exit 1
fi
corpus=build/fuzz-corpus artifacts=build/fuzz-artifacts
mkdir -p "$corpus" "$artifacts"
rm -f "$artifacts"/*

echo "== fuzzing TOPLNseasonal for ${seconds}s"
status=0
"$dir"/fuzz/topln_fuzz -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" fuzz/corpus >build/fuzz.log 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' build/fuzz.log | tail -1)
# The last status line libFuzzer printed ("#N  NEW  cov: C ft: F ...") holds the final coverage.
coverage=$({ grep -E '^#[0-9]+.* cov: [0-9]+ ft: [0-9]+' build/fuzz.log || true; } | tail -1 |
           sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+).*/cov \1, ft \2/')
findings=$(find "$artifacts" -type f | wc -l)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ] || ! grep -q '^Done [0-9]* runs' build/fuzz.log; then
  echo "fuzz: STOPPED ON A FINDING after ${runs:-?} executions (${coverage:-no coverage line}), $findings artifacts, exit status $status"
  grep -E 'finding:|ERROR|runtime error' build/fuzz.log | head -5
  echo "log: build/fuzz.log; reproduce with: $dir/fuzz/topln_fuzz $artifacts/<file>"
  exit 1
fi
echo "fuzz: ${runs:-0} executions in ${seconds}s, final coverage ${coverage:-unknown}, no findings, corpus $(ls "$corpus" | wc -l) inputs"
