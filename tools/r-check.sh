#!/usr/bin/env bash
# Builds an R source package and runs R CMD check --as-cran on it, then fails on any ERROR or
# WARNING, and on any NOTE that says more than the two messages this package expects: no
# registered routines (the library exports one routine that R finds by name) and no clock to
# verify file times against offline. Each NOTE is judged message by message: the expected
# messages and R's standard advice after them are removed, and whatever is left fails the check.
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

python3 - "$log" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()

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
# A result line, "* checking ... NOTE", is followed by its details up to the next "* ".
items = re.findall(r"^\* ([^\n]*?) \.\.\. (NOTE|WARNING|ERROR)\n(.*?)(?=^\* |^Status: |\Z)",
                   text, re.M | re.S)
bad = []
for what, status, detail in items:
    left = norm(detail)
    if status == "NOTE" and what in allowed:
        for message in allowed[what]:
            left = left.replace(norm(message), " ")
        left = norm(re.sub(r"File '[^']*':", " ", left))  # which file a message is about
        if not left:
            print(f"expected NOTE: {what}")
            continue
    bad.append(f"{status}: {what}\n{detail.rstrip()}\n" +
               (f"(not expected: {left})" if status == "NOTE" and what in allowed else ""))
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
