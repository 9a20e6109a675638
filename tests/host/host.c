/* host.c: a plain C host of the library. It includes the public header, links the library and
 * checks two days whose sine argument is exactly zero, so the exact results are known: the
 * midpoint of the levels in each hemisphere. Element 0 and the element past n stay untouched.
 * Given a file of cases (cases.txt), it runs each instead and prints the bits of every value,
 * sentinels included, which the other hosts (host.f90, host.py) must print alike. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TOPLNseasonal.h"

/* Runs one call on days daymaxLN + offset; returns 0 when leafN is {sentinel, 2, 2, sentinel}. */
static int check(double lat, int offset)
{
    const double maxLN = 3.0, minLN = 1.0, sentinel = -7.5;
    const int daymaxLN = 100, dayinyear = 364, n = 2;
    int day[4];
    double leafN[4], want[4];
    int i;

    for (i = 0; i < 4; i++) {
        day[i] = daymaxLN + offset;
        leafN[i] = want[i] = sentinel;
    }
    want[1] = want[2] = 2.0;
    TOPLNseasonal(&maxLN, &minLN, day, &daymaxLN, &dayinyear, &lat, &n, leafN);
    if (memcmp(leafN, want, sizeof leafN) != 0) {
        fprintf(stderr, "lat %g: got %.17g %.17g %.17g %.17g\n", lat, leafN[0], leafN[1], leafN[2],
                leafN[3]);
        return 1;
    }
    return 0;
}

/* Prints x as the hex digits of its bytes in memory order, as every host prints them. */
static void print_bits(double x)
{
    const unsigned char *b = (const unsigned char *)&x;
    size_t k;
    for (k = 0; k < sizeof x; k++) printf("%02x", b[k]);
    printf("\n");
}

/* Runs every case of the file (maxLN minLN daymaxLN dayinyear lat n day_1 .. day_n a line; lines
 * starting with # skipped), with the sentinel at element 0 and n + 1 of leafN; prints all values. */
static int run_cases(const char *path)
{
    static char line[65536];
    const double sentinel = -7.5;
    FILE *f = fopen(path, "r");
    int failed = 0;

    if (!f) {
        fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    while (fgets(line, sizeof line, f)) {
        double maxLN, minLN, lat;
        int daymaxLN, dayinyear, n, used, size, i;
        const char *p = line;
        int *day;
        double *leafN;

        if (line[0] == '#' || line[0] == '\n') continue;
        if (sscanf(p, "%lf %lf %d %d %lf %d%n", &maxLN, &minLN, &daymaxLN, &dayinyear, &lat, &n, &used) != 6) {
            fprintf(stderr, "a line of %s is not a case: %s", path, line);
            failed = 1;
            break;
        }
        p += used;
        size = (n > 0 ? n : 0) + 2;
        day = (int *)malloc(size * sizeof *day);
        leafN = (double *)malloc(size * sizeof *leafN);
        if (!day || !leafN) return 1;
        for (i = 0; i < size; i++) {
            day[i] = -999;
            leafN[i] = sentinel;
        }
        for (i = 1; i <= n; i++) {
            if (sscanf(p, "%d%n", &day[i], &used) != 1) {
                fprintf(stderr, "a case of %s has fewer than %d days\n", path, n);
                return 1;
            }
            p += used;
        }
        TOPLNseasonal(&maxLN, &minLN, day, &daymaxLN, &dayinyear, &lat, &n, leafN);
        if (leafN[0] != sentinel || leafN[size - 1] != sentinel) {
            fprintf(stderr, "a case of %s wrote element 0 or the element past n\n", path);
            failed = 1;
        }
        for (i = 0; i < size; i++) print_bits(leafN[i]);
        free(day);
        free(leafN);
    }
    fclose(f);
    return failed;
}

int main(int argc, char **argv)
{
    int failed;

    if (argc == 2) return run_cases(argv[1]);
    /* A quarter year after the anchor in the north, a quarter before it in the south. */
    failed = check(45.0, 91) + check(-45.0, -91);
    printf("C host: %s\n", failed ? "FAILED" : "ok");
    return failed ? 1 : 0;
}
