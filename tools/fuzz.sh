#!/usr/bin/env bash
# Builds the libFuzzer target (clang, AddressSanitizer + UndefinedBehaviorSanitizer, the library
# instrumented too) and runs it for a bounded time on the committed seed corpus.
# Usage: tools/fuzz.sh [seconds]    (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
dir=build/fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all" \
      -DTOPLN_BUILD_FUZZ=ON -DTOPLN_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" >/dev/null
corpus=build/fuzz-corpus artifacts=build/fuzz-artifacts
mkdir -p "$corpus" "$artifacts"
rm -f "$artifacts"/*

echo "== fuzzing TOPLNseasonal for ${seconds}s"
status=0
"$dir"/fuzz/topln_fuzz -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" fuzz/corpus >build/fuzz.log 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' build/fuzz.log)
findings=$(find "$artifacts" -type f | wc -l)
echo "fuzz: ${runs:-0} executions in ${seconds}s, $findings findings, corpus $(ls "$corpus" | wc -l) inputs"
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  grep -E 'finding:|ERROR|runtime error' build/fuzz.log | head -5
  echo "reproduce with: $dir/fuzz/topln_fuzz $artifacts/<file>"
  exit 1
fi
