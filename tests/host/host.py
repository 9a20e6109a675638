"""host.py: a Python host of the library: numpy arrays passed through ctypes, no compiled extension.

For each case of the file (cases.txt: maxLN minLN daymaxLN dayinyear lat n day_1 .. day_n a line)
it calls TOPLNseasonal with a sentinel at element 0 and at n + 1 and prints the bits of all n + 2
values as host.c does, so that the two outputs can be compared. Fails on a sentinel written.
Usage: python3 host.py LIBRARY CASES
"""
import ctypes
import sys

import numpy as np

SENTINEL = -7.5


def load(path):
    lib = ctypes.CDLL(path)
    routine = lib.TOPLNseasonal
    double_p = ctypes.POINTER(ctypes.c_double)
    int_p = ctypes.POINTER(ctypes.c_int32)
    # Every argument by address; the arrays as numpy arrays of exactly these dtypes, contiguous.
    day_array = np.ctypeslib.ndpointer(dtype=np.int32, ndim=1, flags="C_CONTIGUOUS")
    leafn_array = np.ctypeslib.ndpointer(dtype=np.float64, ndim=1, flags="C_CONTIGUOUS,WRITEABLE")
    routine.argtypes = [double_p, double_p, day_array, int_p, int_p, double_p, int_p, leafn_array]
    routine.restype = None
    return routine


def seasonal_leafn(routine, maxLN, minLN, day, daymaxLN, dayinyear, lat, n, leafN):
    """One call: day and leafN are numpy arrays of at least n + 1 elements, element 0 unused."""
    routine(ctypes.byref(ctypes.c_double(maxLN)), ctypes.byref(ctypes.c_double(minLN)), day,
            ctypes.byref(ctypes.c_int32(daymaxLN)), ctypes.byref(ctypes.c_int32(dayinyear)),
            ctypes.byref(ctypes.c_double(lat)), ctypes.byref(ctypes.c_int32(n)), leafN)


def main(library, cases):
    routine = load(library)
    failed = False
    out = []
    with open(cases) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            words = line.split()
            maxLN, minLN = float(words[0]), float(words[1])
            daymaxLN, dayinyear = int(words[2]), int(words[3])
            lat, n = float(words[4]), int(words[5])
            m = max(n, 0)
            day = np.full(m + 2, -999, dtype=np.int32)
            day[1:m + 1] = np.array(words[6:6 + m], dtype=np.int32)
            leafN = np.full(m + 2, SENTINEL, dtype=np.float64)
            seasonal_leafn(routine, maxLN, minLN, day, daymaxLN, dayinyear, lat, n, leafN)
            if leafN[0] != SENTINEL or leafN[m + 1] != SENTINEL:
                print("the call wrote element 0 or the element past n", file=sys.stderr)
                failed = True
            out.extend(x.tobytes().hex() for x in leafN)
    sys.stdout.write("\n".join(out) + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: python3 host.py LIBRARY CASES")
    sys.exit(main(sys.argv[1], sys.argv[2]))
