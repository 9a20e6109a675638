/* TOPLNseasonal.h: public C prototype of the seasonal leaf nitrogen routine, and the calling
 * contract a host relies on, stated here and nowhere else (C-LIBRARY.md, CONTRIBUTING.md and the
 * R help page point here). Usable from C (C90 and later) and C++.
 *
 * - Every argument is an address, as R's .C interface passes it: doubles for maxLN, minLN, lat
 *   and leafN, 32-bit ints for day, daymaxLN, dayinyear and n. Nothing is validated and nothing
 *   is reported; the routine returns nothing.
 * - The arrays day and leafN are indexed from 1: day[1..n] is read and leafN[1..n] written,
 *   leafN[i] for day[i]. Element 0 of either is neither read nor written, so each must hold at
 *   least n + 1 elements. Nothing else is written.
 * - n is read once, at entry; a count of 0 or less does nothing and touches no array (the
 *   arrays may then be null).
 * - Shared storage is allowed: any scalar, or day[1..n], may lie inside leafN[1..n]. The
 *   scalars and day[i] are read through their addresses as element i is computed, in increasing
 *   i, so a value stored there by an earlier element is what later elements see.
 * - A latitude that is not a number is copied into every element and sin is not called; a
 *   dayinyear of 0 gives NaN; infinite levels follow IEEE arithmetic. Otherwise sin of the math
 *   library is called once per element, and the results are those of that sin: the rest of the
 *   arithmetic is exact, so identical results across machines need the same sin. (The compilers
 *   and targets this is tested on are listed in the R package's help page, the section
 *   "Reproducible results" of man/seasonalLeafN-package.Rd.)
 * - The routine allocates nothing, keeps no static data and no address after it returns, and
 *   does no input or output: calls on different threads with their own arrays are independent.
 *   Loading the library runs none of its code.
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
