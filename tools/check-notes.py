#!/usr/bin/env python3
"""Judges the results of R CMD check in a 00check.log: fails on any ERROR or WARNING, and on any
NOTE that says more than the messages this package expects (tools/r-check.sh says which).
Usage: tools/check-notes.py 00check.log PKG-Ex.R LOAD_CPU LOAD_ELAPSED
(the examples R ran, and the seconds of CPU and elapsed time that loading terra takes here)."""
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
examples_file, load_cpu, load_elapsed = sys.argv[2], float(sys.argv[3]), float(sys.argv[4])

def norm(s):
    """One line of words with plain quotes, so wrapping and the locale's quotes do not matter."""
    return " ".join(s.replace("\u2018", "'").replace("\u2019", "'").split())

# For each check that may NOTE: the messages it may say, then R's advice that follows them.
allowed = {
    "checking compiled code": [
        "Found no calls to: 'R_registerRoutines', 'R_useDynamicSymbols'",
        "It is good practice to register native routines and to disable symbol search.",
        "See 'Writing portable packages' in the 'Writing R Extensions' manual.",
    ],
    "checking for future file timestamps": ["unable to verify current time"],
}
TIMING = "Examples with CPU (user + system) or elapsed time > 5s"

def first_terra_example():
    """The first example, in the order R runs them, whose code calls terra."""
    try:
        code = open(examples_file, encoding="utf-8").read()
    except OSError:
        return None
    for m in re.finditer(r'^nameEx\("([^"]+)"\)\n(.*?)(?=^nameEx\(|\Z)', code, re.M | re.S):
        if "terra" in m.group(2):
            return m.group(1)
    return None

def judge_timing(detail):
    """None when every slow example is within 5 s once terra's load is taken off the first
    example that loads it; otherwise what is left unexplained."""
    lines = [l.split() for l in detail.strip().splitlines()]
    if not lines or norm(" ".join(lines[0])) != norm(TIMING):
        return norm(detail)
    rows = [l for l in lines[1:] if l and l != ["user", "system", "elapsed"]]
    first = first_terra_example()
    over = []
    for row in rows:
        if len(row) != 4:
            return norm(detail)
        name, user, system, elapsed = row[0], float(row[1]), float(row[2]), float(row[3])
        cpu = user + system
        if name == first:
            cpu, elapsed = cpu - load_cpu, elapsed - load_elapsed
        print(f"example {name}: {cpu:.1f} s CPU, {elapsed:.1f} s elapsed of its own" +
              (f" (loading terra took {load_cpu:.1f} s CPU, {load_elapsed:.1f} s)" if name == first else ""))
        if cpu > 5 or elapsed > 5:
            over.append(name)
    return f"{', '.join(over)} over 5 s of its own" if over else None

# A result line, "* checking ... NOTE", is followed by its details up to the next "* ".
items = re.findall(r"^\* ([^\n]*?) \.\.\. (NOTE|WARNING|ERROR)\n(.*?)(?=^\* |^Status: |\Z)",
                   text, re.M | re.S)
bad = []
for what, status, detail in items:
    left = norm(detail)
    if status == "NOTE" and what == "checking examples":
        left = judge_timing(detail)
        if left is None:
            print(f"expected NOTE: {what} (terra's load)")
            continue
    elif status == "NOTE" and what in allowed:
        for message in allowed[what]:
            left = left.replace(norm(message), " ")
        left = norm(re.sub(r"File '[^']*':", " ", left))  # which file a message is about
        if not left:
            print(f"expected NOTE: {what}")
            continue
    bad.append(f"{status}: {what}\n{detail.rstrip()}\n" +
               (f"(not expected: {left})"
                if status == "NOTE" and (what in allowed or what == "checking examples") else ""))
for b in bad:
    print(b.rstrip())
status = re.search(r"^Status: .*$", text, re.M)
print("R CMD check:", status.group(0) if status else "no status line")
# The status line's counts must be those of the results judged above: a result line that the
# pattern missed must not pass unseen.
if status:
    for kind in ("NOTE", "WARNING", "ERROR"):
        m = re.search(r"(\d+) %ss?\b" % kind, status.group(0))
        counted = int(m.group(1)) if m else 0
        judged = sum(1 for _, st, _ in items if st == kind)
        if counted != judged:
            print(f"the status line counts {counted} {kind}(s), {judged} were judged")
            bad.append(kind)
sys.exit(1 if bad or not status else 0)
