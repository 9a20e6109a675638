// TOPLNseasonal.cpp: the seasonal leaf nitrogen routine, called by R through .C and by any
// host that loads the shared library and resolves the symbol by name.
//
// Results must be bit-identical on every compiler and target. Two rules keep them so:
//  - each product is stored through a volatile local before it is added, so no compiler,
//    whatever -ffp-contract or -march says, may fuse a product and a sum into one fused
//    multiply-add (which rounds once where the formula rounds twice);
//  - value-changing float optimisation is refused outright at compile time.

#include <cmath>

#include "TOPLNseasonal.h"

#if defined(__FAST_MATH__)
#error "TOPLNseasonal.cpp must not be compiled with -ffast-math: it changes the results"
#endif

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
        volatile double mid = (*maxLN + *minLN) * 0.5;
        volatile double swing = (*maxLN - *minLN) * temp;
        leafN[i] = mid + swing;
    }
}

}  // extern "C"
