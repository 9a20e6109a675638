#!/usr/bin/env bash
# Builds an R source package and runs R CMD check --as-cran on it, then fails on any ERROR or
# WARNING, and on any NOTE that says more than the two messages this package expects: no
# registered routines (the library exports one routine that R finds by name) and no clock to
# verify file times against offline. Each NOTE is judged message by message: the expected
# messages and R's standard advice after them are removed, and whatever is left fails the check.
# The examples' timing NOTE is judged on this package's own share: the first example that uses
# terra also pays for loading terra (seconds of its own module set-up, measured here on the same
# machine), which no example of a package that suggests terra can avoid.
# Usage: tools/r-check.sh [package-directory]    (default: the repository root)
set -euo pipefail
cd "$(dirname "$0")/.."

pkgdir=$(cd "${1:-.}" && pwd)
name=$(sed -n 's/^Package: *//p' "$pkgdir/DESCRIPTION")
version=$(sed -n 's/^Version: *//p' "$pkgdir/DESCRIPTION")
out=build/r-check/$name
rm -rf "$out" && mkdir -p "$out"
(cd "$out" && R CMD build --no-manual "$pkgdir" >build.log 2>&1) || { cat "$out/build.log"; exit 1; }
# Every figure a help page embeds (\figure{file}) must be in the tarball's man/figures, which
# .Rbuildignore could drop unseen: the HTML help would show a broken image.
listing=$(tar tzf "$out/${name}_$version.tar.gz")
figures=$(cat "$pkgdir"/man/*.Rd 2>/dev/null | grep -o '\\figure{[^}]*}' | sed 's/^\\figure{//; s/}$//' | sort -u || true)
lost=0
for f in $figures; do
  grep -qxF "$name/man/figures/$f" <<<"$listing" ||
    { echo "the built package lacks man/figures/$f, which a help page embeds"; lost=1; }
done
[ "$lost" = 0 ] || exit 1

export _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FORCE_SUGGESTS_=true
(cd "$out" && R CMD check --as-cran --no-manual "${name}_$version.tar.gz" >check.log 2>&1) || true
log=$out/$name.Rcheck/00check.log
[ -f "$log" ] || { cat "$out/check.log"; exit 1; }
echo "R CMD check of $name $version: $log"

# What loading terra costs here (user + system, elapsed), measured after the check, as loaded.
terra_load="0 0"
if Rscript -e 'quit(status = !requireNamespace("terra", quietly = TRUE))' >/dev/null 2>&1; then
  terra_load=$(Rscript -e 't <- system.time(loadNamespace("terra")); cat(t[[1]] + t[[2]], t[[3]])')
fi

python3 - "$log" "$out/$name.Rcheck/$name-Ex.R" $terra_load <<'PY'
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
PY
