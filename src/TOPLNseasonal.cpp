// TOPLNseasonal.cpp: the seasonal leaf nitrogen routine, called by R through .C and by any
// host that loads the shared library and resolves the symbol by name.
//
// Results must be bit-identical on every compiler and target. Two rules keep them so:
//  - each product passes through rounded() before it is added, so no compiler, whatever
//    -ffp-contract, -march or a GNU dialect mode allows, may fuse a product and a sum into one
//    fused multiply-add (which rounds once where the formula rounds twice);
//  - value-changing float optimisation is refused outright at compile time.

#include <cmath>

#include "TOPLNseasonal.h"

#if defined(__FAST_MATH__)
#error "TOPLNseasonal.cpp must not be compiled with -ffast-math: it changes the results"
#endif

namespace {

// x, rounded to double and hidden from the optimiser, so it cannot be fused into a later sum.
// On x86-64 and AArch64 an empty asm claims to change x in its register, which costs nothing;
// elsewhere, or with TOPLN_VOLATILE_ROUNDING (which the tests build too), a volatile store and
// load do the same.
inline double rounded(double x) {
#if !defined(TOPLN_VOLATILE_ROUNDING) && defined(__GNUC__) && defined(__x86_64__)
    __asm__("" : "+x"(x));
#elif !defined(TOPLN_VOLATILE_ROUNDING) && defined(__GNUC__) && defined(__aarch64__)
    __asm__("" : "+w"(x));
#else
    volatile double v = x;
    x = v;
#endif
    return x;
}

}  // namespace

extern "C" {

// Fills leafN[1..n] from day[1..n]: a yearly sine between two levels, half a cycle apart by hemisphere.
TOPLN_EXPORT void TOPLNseasonal(const double *maxLN, const double *minLN, const int *day,
                                const int *daymaxLN, const int *dayinyear, const double *lat,
                                const int *n, double *leafN)
{
    const int count = *n;  // read once; the other scalars are read as each element is computed
    double temp;
    // Both arrays are indexed from 1, as the R side hands them over: element 0 stays untouched.
    for (int i = 1; i <= count; i++) {
        // Year fraction, not folded into one cycle: f = 1.5 a year and a half after the anchor.
        // The difference is taken in double, where it is exact for any two 32-bit day numbers.
        const double f = (static_cast<double>(day[i]) - static_cast<double>(*daymaxLN))
                         / static_cast<double>(*dayinyear);
        if (*lat > 0) {
            temp = std::sin((f - 0.25) * 6.283);
        } else if (*lat <= 0) {
            temp = std::sin((f + 0.25) * 6.283);
        } else {
            // A latitude that is not a number picks neither hemisphere: pass it on as it is,
            // so that R's NA comes back as NA.
            leafN[i] = *lat;
            continue;
        }
        leafN[i] = rounded((*maxLN + *minLN) * 0.5) + rounded((*maxLN - *minLN) * temp);
    }
}

}  // extern "C"
