/* TOPLNseasonal.h: public C prototype of the seasonal leaf nitrogen routine.
 *
 * Usable from C and C++. Every argument is an address, as R's .C interface passes it;
 * the arrays `day` and `leafN` are indexed from 1 (element 0 is neither read nor written),
 * so each must hold at least n + 1 elements.
 */
#ifndef TOPLNSEASONAL_H
#define TOPLNSEASONAL_H

/* The one symbol the library exports; everything else is built with hidden visibility. The
 * library's own build defines TOPLN_BUILDING_LIBRARY; a host that includes this header does not,
 * and on Windows it then imports the symbol instead of exporting it. */
#if defined(_WIN32) && defined(TOPLN_BUILDING_LIBRARY)
#  define TOPLN_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#  define TOPLN_EXPORT __declspec(dllimport)
#elif defined(__GNUC__)
#  define TOPLN_EXPORT __attribute__((visibility("default")))
#else
#  define TOPLN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Fills leafN[1..n] with the seasonal leaf nitrogen of day[1..n]; does nothing when n <= 0. */
TOPLN_EXPORT void TOPLNseasonal(const double *maxLN, const double *minLN, const int *day,
                                const int *daymaxLN, const int *dayinyear, const double *lat,
                                const int *n, double *leafN);

#ifdef __cplusplus
}
#endif

#endif /* TOPLNSEASONAL_H */
