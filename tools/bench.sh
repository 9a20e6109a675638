#!/usr/bin/env bash
# make bench: runs the C++ and the R benchmarks and the R line coverage in one go and writes
# BENCHMARKS.md with its plot.
# They run pinned to one CPU where taskset exists, so that the ratios within the run are fair; the
# benchmark of several workers runs unpinned.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/bench-results
mkdir -p "$out"
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOPLN_BUILD_BENCH=ON -DTOPLN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" >/dev/null

pin=()
# The second CPU this process may run on (the first where there is only one).
if command -v taskset >/dev/null; then
  cpus=$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
  read -r -a allowed <<<"$cpus"
  pin=(taskset -c "${allowed[$(( ${#allowed[@]} > 1 ? 1 : 0 ))]}")
fi

echo "== C++ benchmarks (routine against a bare sin loop)"
"${pin[@]}" build/bench/bench/topln_bench --benchmark_repetitions=15 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/cpp.csv" --benchmark_out_format=csv
echo "== the routine's call from a C and a Fortran host (n = 10^6, in turns)"
: >"$out/hosts.csv"
for _ in 1 2 3 4 5 6 7 8; do
  "${pin[@]}" build/bench/bench/topln_c_host_bench 1000000 2 5 >>"$out/hosts.csv"
  "${pin[@]}" build/bench/bench/topln_fortran_host_bench 1000000 2 5 >>"$out/hosts.csv"
done
echo "== R benchmarks (seasonalLeafN, raw .C, plain R; many sites; workers)"
# The worker benchmark needs the CPUs the pin would take away: only the single-threaded parts are
# pinned, inside the script's own runs.
"${pin[@]}" Rscript bench/r-bench.R "$out/r-one.csv" --no-workers
Rscript bench/r-bench.R "$out/r-workers.csv" --workers-only
echo "== R benchmark of the calibration"
"${pin[@]}" Rscript bench/fit-bench.R "$out/fit.csv"
echo "== coverage of the calibration's 95% intervals (simulation; report.R reads it beside fit.csv)"
Rscript bench/fit-coverage.R "$out/fit-coverage.csv"
Rscript -e 'a <- commandArgs(TRUE); write.csv(rbind(read.csv(a[1]), read.csv(a[2])), a[3], row.names = FALSE)' \
  "$out/r-one.csv" "$out/r-workers.csv" "$out/r.csv"
echo "== R benchmark of the vignette's ODE model: the package in the derivative, or a forcing table"
"${pin[@]}" Rscript bench/ode-bench.R "$out/ode.csv"
echo "== R benchmark of days x sites: matrices, rasters through terra, the daily step"
"${pin[@]}" Rscript bench/grid-bench.R "$out/grid.csv" --quarter
echo "== R benchmark of pixel fits over a raster (report.R reads pixel.csv beside grid.csv)"
"${pin[@]}" Rscript bench/pixel-bench.R "$out/pixel.csv"
echo "== R benchmark of 'cores': one core against four (unpinned; report.R reads cores.csv beside grid.csv)"
Rscript bench/cores-bench.R "$out/cores.csv"
echo "== R benchmark of workers that reduce their share (unpinned)"
Rscript bench/workers-bench.R "$out/workers.csv"
echo "== the 0.25-degree year and its pixel fits as 1, 2, 4 and 8 jobs on a one-node Slurm started for the run (unpinned)"
# Slurm schedules a batch job up to batch_sched_delay (3 s by default) after its submission, so that a
# controller flooded with submissions takes them in batches; a site whose controller is not
# schedules each at once, which is what the jobs' own start-up is measured against.
SLURM_SCHEDULER_PARAMETERS=batch_sched_delay=0 tools/with-slurm.sh Rscript bench/slurm-bench.R "$out/slurm.csv"
echo "== line coverage of the R code"
tools/coverage.sh "$out/coverage.csv"
echo "== the math library's sin, two ways on this machine"
tools/sin-dispatch.sh "$out/sin.txt"
Rscript bench/report.R "$out/cpp.csv" "$out/r.csv" "$out/fit.csv" "$out/sin.txt" BENCHMARKS.md bench/benchmarks.png \
  "$out/grid.csv" "$out/workers.csv" "$out/coverage.csv"
echo "wrote BENCHMARKS.md and bench/benchmarks.png"
