#!/usr/bin/env bash
# Builds the R source tarball and runs R CMD check --as-cran on it, then fails on any ERROR or
# WARNING, and on any NOTE but the two this package expects: no registered routines (the library
# exports one routine that R finds by name) and no clock to verify file times against offline.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/r-check
rm -rf "$out" && mkdir -p "$out"
version=$(sed -n 's/^Version: *//p' DESCRIPTION)
(cd "$out" && R CMD build --no-manual "$OLDPWD" >build.log 2>&1) || { cat "$out/build.log"; exit 1; }
export _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FORCE_SUGGESTS_=true
(cd "$out" && R CMD check --as-cran --no-manual "seasonalLeafN_$version.tar.gz" >check.log 2>&1) || true
log=$out/seasonalLeafN.Rcheck/00check.log
[ -f "$log" ] || { cat "$out/check.log"; exit 1; }

python3 - "$log" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
# A result line, "* checking ... NOTE", is followed by its indented details up to the next "* ".
items = re.findall(r"^\* ([^\n]*?) \.\.\. (NOTE|WARNING|ERROR)\n(.*?)(?=^\* |^Status: |\Z)", text, re.M | re.S)
allowed = ("Found no calls to: ‘R_registerRoutines’, ‘R_useDynamicSymbols’", "unable to verify current time")
bad = []
for what, status, detail in items:
    if status == "NOTE" and any(a in detail or a in what for a in allowed):
        print(f"expected NOTE: {what.strip()}")
        continue
    bad.append(f"{status}: {what.strip()}\n{detail.rstrip()}")
for b in bad:
    print(b)
status = re.search(r"^Status: .*$", text, re.M)
print("R CMD check:", status.group(0) if status else "no status line")
sys.exit(1 if bad or not status else 0)
PY
