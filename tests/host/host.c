/* host.c: a plain C host of the library. It includes the public header, links the library and
 * checks two days whose sine argument is exactly zero, so the exact results are known: the
 * midpoint of the levels in each hemisphere. Element 0 and the element past n stay untouched. */
#include <stdio.h>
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

int main(void)
{
    /* A quarter year after the anchor in the north, a quarter before it in the south. */
    int failed = check(45.0, 91) + check(-45.0, -91);
    printf("C host: %s\n", failed ? "FAILED" : "ok");
    return failed ? 1 : 0;
}
