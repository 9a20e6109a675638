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
