#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus: one file per case the routine's contract singles out."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)
INT_MIN, INT_MAX = -2**31, 2**31 - 1


def seed(name, control, max_ln, min_ln, lat, anchor, year, days):
    data = struct.pack("<Bdddii", control, max_ln, min_ln, lat, anchor, year)
    data += b"".join(struct.pack("<i", d) for d in days)
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


seed("anchor-north", 1, 3.0, 1.0, 45.0, 100, 365, [100, 101, 282, 465])
seed("quarter-364", 1, 3.0, 1.0, 10.0, 1000, 364, [1091, 909, 1182])
seed("south-zero-lat", 1, 3.0, 1.0, 0.0, 0, 365, [-365, 0, 365, 3650])
seed("extreme-days", 1, 3.0, 1.0, 45.0, INT_MIN, 365, [INT_MAX, INT_MIN, 0])
seed("nan-lat", 1, 3.0, 1.0, float("nan"), 0, 365, [1, 2, 3])
seed("zero-year", 1, 3.0, 1.0, -1.0, 50, 0, [50, 51, 49])
seed("equal-levels", 1, 7.25, 7.25, 45.0, 0, 365, list(range(-5, 6)))
seed("count-negative", 8 * 3, 3.0, 1.0, 45.0, 0, 365, [1, 2])
seed("subnormal-levels", 1, 3 * 5e-324, 0.0, 1.0, 0, 365, [0])
# Control bits 3-5 put one input inside leafN (1 lat, 2 maxLN, 3 minLN, 4 daymaxLN, 5 dayinyear,
# 6 the days): the literal loop, whose reads see earlier writes. The element that holds it is
# 1 + the last day modulo the count: here 1 + 440 % 11, element 1.
seed("shared-lat", 1 | 1 << 3, -1.0, -3.0, 45.0, 3, 365, [40 * i for i in range(1, 12)])
seed("shared-days", 1 | 6 << 3, 3.0, 1.0, 45.0, 3, 365, [40 * i for i in range(1, 12)])
