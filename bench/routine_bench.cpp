// routine_bench.cpp: time per element of the routine, against the floor it cannot beat: a bare loop
// making the same sin calls on the same arguments and storing the results.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TOPLNseasonal.h"

namespace {

constexpr double kMax = 3.0, kMin = 1.0, kLat = 45.0;
constexpr int kAnchor = 172, kYear = 365;

// Days 1..n with element 0 unused, as the routine indexes them.
std::vector<int> days(int n) {
    std::vector<int> d(n + 1, 0);
    for (int i = 1; i <= n; i++) d[i] = i;
    return d;
}

void Routine(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<int> day = days(n);
    std::vector<double> leafN(n + 1);
    for (auto _ : state) {
        TOPLNseasonal(&kMax, &kMin, day.data(), &kAnchor, &kYear, &kLat, &n, leafN.data());
        benchmark::DoNotOptimize(leafN.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BareSinLoop(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<int> day = days(n);
    std::vector<double> arg(n + 1), out(n + 1);
    for (int i = 1; i <= n; i++) arg[i] = ((day[i] - kAnchor) / static_cast<double>(kYear) - 0.25) * 6.283;
    for (auto _ : state) {
        for (int i = 1; i <= n; i++) out[i] = std::sin(arg[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The fastest repetition, beside the mean and median: the one least disturbed by other work on
// the machine.
double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(Routine)->Arg(365)->Arg(10000)->Arg(1000000)->ComputeStatistics("min", fastest);
BENCHMARK(BareSinLoop)->Arg(365)->Arg(10000)->Arg(1000000)->ComputeStatistics("min", fastest);
}  // namespace

BENCHMARK_MAIN();
