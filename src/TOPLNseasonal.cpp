// TOPLNseasonal.cpp: the seasonal leaf nitrogen routine, called by R through .C and by any
// host that loads the shared library and resolves the symbol by name.
//
// Exactness. The routine's own arithmetic is exact by construction: every operation is an IEEE
// double operation in the documented order, each product passes through rounded() before it is
// added (so no compiler, whatever -ffp-contract, -march or a GNU dialect allows, may fuse a
// product and a sum into one fused multiply-add, which rounds once where the formula rounds
// twice), and value-changing float flags are refused at compile time, or, where clang signals
// them to no macro, overridden in this file (below); a link that would switch the process to
// flush-to-zero is refused by both builds after linking (check_fpenv.cpp). The results also
// depend on the math library's sin, which differs between libraries and may, even on one
// machine, dispatch on CPU features: glibc on x86-64 picks an FMA or an SSE2 sin by CPU, and the
// two differ in the last bit for some of this routine's sine arguments (tools/sin-dispatch.sh
// counts them).
// The compilers, flags and targets the tests check this on, bit for bit against an independent
// evaluation, are listed in one place: the Reproducible results section of
// man/seasonalLeafN-package.Rd.
//
// Two paths, one result. When leafN[1..n] shares no storage with a scalar argument or with
// day[1..n], nothing the routine writes can change what it reads: the scalars are read once and
// the elements are done in blocks, the next block's sine arguments formed between this block's sin
// calls and levels.
// Otherwise, and for a latitude that is not a number, the literal loop runs, reading each scalar
// as each element is computed. Both make one sin call per element in increasing order, with the
// same operations on the same values. Both loops run from 0 over pointers to element 1.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "TOPLNseasonal.h"

// Flags that change results are refused. Each compiler signals only some of them: a current g++
// defines all of these macros; an older g++ only __FAST_MATH__ and __FINITE_MATH_ONLY__, but sets
// __GCC_IEC_559 to 0 under every flag that gives up IEEE 754 arithmetic (-funsafe-math-
// optimizations, -fsingle-precision-constant, ...); clang only __FAST_MATH__ and
// __FINITE_MATH_ONLY__. For clang on x86-64 the pragma below pins precise semantics in this file
// whatever -funsafe-math-optimizations, -freciprocal-math, -fassociative-math or -fno-signed-zeros
// say; the clang tested ignores that pragma for other targets, so there reassociation is switched
// off and divisor() keeps a reciprocal from replacing the division. What only the link shows (a
// start-up object that switches the whole process to flush-to-zero) no macro can tell: both builds
// run check_fpenv.cpp on the linked library. tests/cpp/check_float_flags.sh builds a table of
// compilers and flags and checks that each is refused or gives the default build's bits.
// __FINITE_MATH_ONLY__ is defined as 0 without the flag.
#if defined(__FAST_MATH__)
#error "TOPLNseasonal.cpp must not be compiled with -ffast-math: it changes the results"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__ == 1
#error "TOPLNseasonal.cpp must not be compiled with -ffinite-math-only: NaN latitudes would give numbers"
#endif
#if defined(__RECIPROCAL_MATH__)
#error "TOPLNseasonal.cpp must not be compiled with -freciprocal-math: it changes the results"
#endif
#if defined(__ASSOCIATIVE_MATH__)
#error "TOPLNseasonal.cpp must not be compiled with -fassociative-math: it changes the results"
#endif
#if defined(__NO_SIGNED_ZEROS__)
#error "TOPLNseasonal.cpp must not be compiled with -fno-signed-zeros: it changes the results"
#endif
// g++ sets it to 0 under -funsafe-math-optimizations, -fsingle-precision-constant and every other
// flag that gives up IEEE 754 semantics; clang does not define it.
#if defined(__GCC_IEC_559) && __GCC_IEC_559 == 0
#error "TOPLNseasonal.cpp must not be compiled with -funsafe-math-optimizations or any flag giving up IEEE 754"
#endif
// 2 under -mfpmath=387 (and on x86 without SSE2): sums and products kept in 80-bit registers,
// rounded to double only when stored, round twice or not at all.
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "TOPLNseasonal.cpp must not be compiled with excess precision (-mfpmath=387): it changes the results"
#endif
// -fsingle-precision-constant makes 6.283 a float, 6.2829999923706055 where the routine needs
// the double nearest 6.283; 0.25 and 0.5 are exact in either.
static_assert(sizeof(6.283) == sizeof(double) && 6.283 != static_cast<double>(6.283f),
              "TOPLNseasonal.cpp must not be compiled with -fsingle-precision-constant: "
              "6.283 would be a float");
#if defined(__clang__) && defined(__x86_64__)
#pragma float_control(precise, on)
#elif defined(__clang__)
#pragma clang fp reassociate(off)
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

// The year length, as the divisor of one element. clang pins precise semantics with a pragma
// only on x86-64; elsewhere each division gets a divisor that the optimiser cannot see is shared,
// so that -freciprocal-math finds no repeated divisor to replace by one reciprocal.
inline double divisor(double year) {
#if defined(__clang__) && !defined(__x86_64__)
    volatile double v = year;
    year = v;
#endif
    return year;
}

// *p read as bytes, so that a store to leafN that overlaps it is seen whatever its type.
template <typename T>
inline T load(const T *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether the byte ranges [a, a + na) and [b, b + nb) overlap.
inline bool overlaps(const void *a, std::size_t na, const void *b, std::size_t nb) {
    const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x < y + nb && y < x + na;
}

// The literal loop over day[0..count) and leafN[0..count) (pointers to element 1): every scalar
// read as each element is computed, each element written before the next is read. It is also the
// one place a latitude that is not a number is passed on: it picks neither hemisphere, no sin is
// called, and R's NA comes back as NA.
void literal(const double *maxLN, const double *minLN, const int *day, const int *daymaxLN,
             const int *dayinyear, const double *lat, int count, double *leafN) {
    double temp;
    for (int i = 0; i < count; i++) {
        // Year fraction, not folded into one cycle: f = 1.5 a year and a half after the anchor.
        // The difference is taken in double, where it is exact for any two 32-bit day numbers.
        const double f = (static_cast<double>(load(day + i)) - static_cast<double>(load(daymaxLN)))
                         / divisor(static_cast<double>(load(dayinyear)));
        const double la = load(lat);
        if (la > 0) {
            temp = std::sin((f - 0.25) * 6.283);
        } else if (la <= 0) {
            temp = std::sin((f + 0.25) * 6.283);
        } else {
            leafN[i] = la;
            continue;
        }
        const double mx = load(maxLN), mn = load(minLN);
        leafN[i] = rounded((mx + mn) * 0.5) + rounded((mx - mn) * temp);
    }
}

constexpr int kBlock = 64, kGroup = 4;

// The sine argument of one element in one hemisphere: the quarter is subtracted in the north and
// added in the south, exactly as in the literal loop.
template <bool North>
inline double sine_argument(int day, double anchor, double year) {
    const double f = (static_cast<double>(day) - anchor) / divisor(year);
    return North ? (f - 0.25) * 6.283 : (f + 0.25) * 6.283;
}

// The loop for storage that is not shared, over day[0..count) and leafN[0..count) (pointers to
// element 1), in blocks of kBlock elements. While one block makes its sin calls, a group of kGroup
// at a time, the next block's sine arguments are formed between the groups, so that the processor
// overlaps them with the calls.
template <bool North>
void blocked(double mid, double swing, const int *day, double anchor, double year, int count,
             double *leafN) {
    double arg[2][kBlock];
    int m = count < kBlock ? count : kBlock;  // this block's elements
    for (int k = 0; k < m; k++) arg[0][k] = sine_argument<North>(day[k], anchor, year);
    const int *next_day = day + m;
    // left counts down, so no index ever steps past count, however close count is to INT_MAX.
    for (int left = count, cur = 0; left > 0; cur ^= 1) {
        const int next_left = left - m;
        const int nm = next_left < kBlock ? next_left : kBlock;
        const double *a = arg[cur];
        double *next = arg[cur ^ 1];
        if (m == kBlock && nm == kBlock) {
            for (int g = 0; g < kBlock; g += kGroup) {
                for (int k = g; k < g + kGroup; k++) next[k] = sine_argument<North>(next_day[k], anchor, year);
                for (int k = g; k < g + kGroup; k++) leafN[k] = mid + rounded(swing * std::sin(a[k]));
            }
        } else {
            for (int k = 0; k < nm; k++) next[k] = sine_argument<North>(next_day[k], anchor, year);
            for (int k = 0; k < m; k++) leafN[k] = mid + rounded(swing * std::sin(a[k]));
        }
        leafN += m;
        next_day += nm;
        left = next_left;
        m = nm;
    }
}

}  // namespace

extern "C" {

// Fills leafN[1..n] from day[1..n]: a yearly sine between two levels, half a cycle apart by hemisphere.
TOPLN_EXPORT void TOPLNseasonal(const double *maxLN, const double *minLN, const int *day,
                                const int *daymaxLN, const int *dayinyear, const double *lat,
                                const int *n, double *leafN)
{
    const int count = *n;  // read once
    if (count <= 0) return;
    // Both arrays are indexed from 1, as the R side hands them over: element 0 stays untouched.
    const int *days = day + 1;
    double *out = leafN + 1;
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(double);
    if (overlaps(out, bytes, maxLN, sizeof *maxLN) || overlaps(out, bytes, minLN, sizeof *minLN) ||
        overlaps(out, bytes, lat, sizeof *lat) || overlaps(out, bytes, daymaxLN, sizeof *daymaxLN) ||
        overlaps(out, bytes, dayinyear, sizeof *dayinyear) ||
        overlaps(out, bytes, days, static_cast<std::size_t>(count) * sizeof(int))) {
        literal(maxLN, minLN, days, daymaxLN, dayinyear, lat, count, out);
        return;
    }
    const double mx = *maxLN, mn = *minLN, la = *lat;
    const double mid = rounded((mx + mn) * 0.5), swing = mx - mn;
    const double anchor = static_cast<double>(*daymaxLN), year = static_cast<double>(*dayinyear);
    if (la > 0) {
        blocked<true>(mid, swing, days, anchor, year, count, out);
    } else if (la <= 0) {
        blocked<false>(mid, swing, days, anchor, year, count, out);
    } else {
        literal(maxLN, minLN, days, daymaxLN, dayinyear, lat, count, out);  // NaN: passed on, no sin
    }
}

}  // extern "C"
