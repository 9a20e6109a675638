#!/usr/bin/env bash
# make bench: runs the C++ and the R benchmarks in one go and writes BENCHMARKS.md with its plot.
# Both run pinned to one CPU where taskset exists, so that the ratios within the run are fair.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/bench-results
mkdir -p "$out"
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOPLN_BUILD_BENCH=ON -DTOPLN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" >/dev/null

pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$(( $(nproc) > 1 ? 1 : 0 ))"); fi

echo "== C++ benchmarks (routine against a bare sin loop)"
"${pin[@]}" build/bench/bench/topln_bench --benchmark_repetitions=15 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/cpp.csv" --benchmark_out_format=csv
echo "== R benchmarks (seasonalLeafN, raw .C, plain R)"
"${pin[@]}" Rscript bench/r-bench.R "$out/r.csv"
Rscript bench/report.R "$out/cpp.csv" "$out/r.csv" BENCHMARKS.md bench/benchmarks.png
echo "wrote BENCHMARKS.md and bench/benchmarks.png"
