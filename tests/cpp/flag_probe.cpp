// flag_probe.cpp: prints the bits of a fixed set of the routine's results, one value a line, from
// the library named on the command line, so that builds with different compilers and flags can be
// compared bit for bit (tests/cpp/check_float_flags.sh). First a long double sum of the process
// itself after loading (what -mpc32 or -mpc64 in the library's link would change); then the set:
// subnormal, zero, negative zero and NaN latitudes; subnormal levels; both paths (leafN shared
// with maxLN takes the literal one); and a sweep of 100,000 elements over the whole range of days,
// anchors and year lengths.
// Usage: flag_probe LIBRARY

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "TOPLNseasonal.h"

namespace {

using Routine = decltype(&TOPLNseasonal);
Routine routine = nullptr;

// One call over days[0..n), its results printed as hex bits.
void call(double mx, double mn, const std::vector<int> &days, int anchor, int year, double lat,
          bool shared = false) {
    const int n = static_cast<int>(days.size());
    std::vector<int> day(1, 0);
    day.insert(day.end(), days.begin(), days.end());
    std::vector<double> leafN(n + 1, 0.0);
    const double *maxLN = &mx;
    if (shared) {  // maxLN read from the last element, which the call writes last
        leafN[n] = mx;
        maxLN = &leafN[n];
    }
    routine(maxLN, &mn, day.data(), &anchor, &year, &lat, &n, leafN.data());
    for (int i = 1; i <= n; i++) {
        std::uint64_t bits;
        std::memcpy(&bits, &leafN[i], sizeof bits);
        std::printf("%016llx\n", static_cast<unsigned long long>(bits));
    }
}

// A fixed stream of pseudo-random numbers (64-bit linear congruential, high bits).
std::uint64_t state = 20261220;
std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 32);
}
double uniform(double lo, double hi) { return lo + (hi - lo) * (next() / 4294967296.0); }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: flag_probe LIBRARY\n");
        return 2;
    }
    void *handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    routine = handle ? reinterpret_cast<Routine>(dlsym(handle, "TOPLNseasonal")) : nullptr;
    if (!routine) {
        std::fprintf(stderr, "flag_probe: cannot load TOPLNseasonal from %s\n", argv[1]);
        return 2;
    }
    // What loading did to the process beyond the routine: a long double sum whose last terms a
    // lowered x87 precision (-mpc32, -mpc64) rounds away, as it would R's sum().
    volatile long double sum = 1.0L;
    for (int k = 0; k < 4; k++) sum += std::ldexp(1.0L, -62);
    const double excess = static_cast<double>((sum - 1.0L) * std::ldexp(1.0L, 60));
    std::uint64_t excess_bits;
    std::memcpy(&excess_bits, &excess, sizeof excess_bits);
    std::printf("%016llx\n", static_cast<unsigned long long>(excess_bits));

    const double tiny = std::numeric_limits<double>::denorm_min();       // 5e-324
    const double smallest = std::numeric_limits<double>::min();          // 2.2e-308
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<int> week;
    for (int d = -3; d <= 3; d++) week.push_back(60 + d * 30);

    // Latitudes at and around zero: a subnormal one is north or south by its sign alone.
    for (double lat : {tiny, -tiny, 1e-310, -1e-310, smallest, 0.0, -0.0, nan, 52.0, -33.5}) {
        call(3, 1, week, 60, 365, lat);
        call(3, 1, week, 60, 365, lat, true);
    }
    // Subnormal levels, midpoints and swings.
    std::vector<int> year;
    for (int d = 0; d < 365; d += 5) year.push_back(d);
    const double levels[][2] = {{1e-310, tiny}, {tiny, tiny}, {tiny, -tiny}, {2e-308, 1e-308},
                                {-1e-310, 2e-310}, {smallest, 0}, {3e-308, -3e-308}};
    for (const auto &l : levels) {
        for (double lat : {52.0, -52.0}) {
            call(l[0], l[1], year, 0, 365, lat);
            call(l[0], l[1], year, 0, 365, lat, true);
        }
    }
    // The sweep: 400 calls of 250 days, near the anchor or anywhere in the 32-bit range.
    const int years[] = {365, 366, 364, 360, 1, 7};
    for (int c = 0; c < 400; c++) {
        const int anchor = c % 3 == 0 ? static_cast<int>(next()) : static_cast<int>(next() % 4000) - 2000;
        const int length = c % 4 == 0 ? static_cast<int>(next() % INT_MAX) + 1 : years[next() % 6];
        const double scale = c % 5 == 0 ? 1e300 : c % 5 == 1 ? 1e-300 : 10;
        const double mx = uniform(-1, 1) * scale, mn = uniform(-1, 1) * scale;
        const double lat = c % 2 ? uniform(0.1, 90) : -uniform(0, 90);
        std::vector<int> days(250);
        for (int &d : days) {
            // near the anchor: the offset added modulo 2^32, as a day beyond INT_MAX wraps around
            d = c % 3 == 1 ? static_cast<int>(next())
                           : static_cast<int>(static_cast<std::uint32_t>(anchor) + next() % 20000 - 10000);
        }
        call(mx, mn, days, anchor, length, lat, c % 10 == 0);
    }
    return 0;
}
