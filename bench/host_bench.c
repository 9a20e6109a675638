/* host_bench.c: the time of one call of the routine over n days from a C host, as host_bench.f90
 * times it from a Fortran host: the same days, arguments, clock and repetitions, so that the two
 * differ only in the host's language (tools/bench.sh runs them in turns).
 * Prints a line "c,N,SECONDS" for each repetition, the best of CALLS calls.
 * Usage: host_bench N REPETITIONS CALLS */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "TOPLNseasonal.h"

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char **argv)
{
    const double maxLN = 3.0, minLN = 1.0, lat = 45.0;
    const int daymaxLN = 172, dayinyear = 365;
    int n, reps, calls, r, c, i;
    int *day;
    double *leafN;

    if (argc != 4) {
        fprintf(stderr, "usage: host_bench N REPETITIONS CALLS\n");
        return 2;
    }
    n = atoi(argv[1]);
    reps = atoi(argv[2]);
    calls = atoi(argv[3]);
    day = malloc((size_t)(n + 1) * sizeof *day);
    leafN = malloc((size_t)(n + 1) * sizeof *leafN);
    if (!day || !leafN) return 1;
    for (i = 0; i <= n; i++) {
        day[i] = i;
        leafN[i] = 0;
    }
    for (r = 0; r < reps; r++) {
        double best = 1e300;
        for (c = 0; c < calls; c++) {
            double t0 = now(), t;
            TOPLNseasonal(&maxLN, &minLN, day, &daymaxLN, &dayinyear, &lat, &n, leafN);
            t = now() - t0;
            if (t < best) best = t;
        }
        printf("c,%d,%.9g\n", n, best);
    }
    /* A value the compiler cannot drop. */
    if (leafN[n] != leafN[n]) printf("NaN\n");
    free(day);
    free(leafN);
    return 0;
}
