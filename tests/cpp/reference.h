// reference.h: an independent evaluation of the routine's result, shared by the tests and the
// fuzz target. Every step is rounded explicitly, so that the compiler cannot fuse any of them.
#ifndef TOPLN_TEST_REFERENCE_H
#define TOPLN_TEST_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace topln_test {

struct Scalars {
    double maxLN, minLN;
    int daymaxLN, dayinyear;
    double lat;
};

// Rounds to double at this point, whatever contraction the compiler would like to do.
inline double rounded(double x) {
    volatile double v = x;
    return v;
}

// The sine term of one element, evaluated independently: the day difference in 64-bit integers
// (exact, and exactly representable in a double), then each operation rounded in the documented order.
inline double sine_term(const Scalars &s, int day) {
    const double diff = static_cast<double>(static_cast<std::int64_t>(day) - s.daymaxLN);
    const double f = rounded(diff / s.dayinyear);
    const double phase = s.lat > 0 ? rounded(f - 0.25) : rounded(f + 0.25);
    return std::sin(rounded(phase * 6.283));
}

// The expected element: midpoint plus full swing times the sine term, each product rounded.
inline double reference(const Scalars &s, int day) {
    if (std::isnan(s.lat)) return s.lat;
    return rounded(rounded((s.maxLN + s.minLN) * 0.5) + rounded((s.maxLN - s.minLN) * sine_term(s, day)));
}

// *p read as bytes: the storage may be shared with doubles the loop writes.
template <typename T>
inline T get(const T *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The literal per-element loop, for storage that may be shared: every scalar read through its
// address as each element is computed, and each element written before the next one is read.
inline void literal_loop(const double *maxLN, const double *minLN, const int *day, const int *daymaxLN,
                         const int *dayinyear, const double *lat, int n, double *leafN) {
    for (std::int64_t i = 1; i <= n; i++) {
        const Scalars s{get(maxLN), get(minLN), get(daymaxLN), get(dayinyear), get(lat)};
        const double v = reference(s, get(day + i));
        std::memcpy(leafN + i, &v, sizeof v);
    }
}

inline std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double from_bits(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

}  // namespace topln_test

#endif  // TOPLN_TEST_REFERENCE_H
