#!/usr/bin/env bash
# Builds an R source package and runs R CMD check --as-cran on it, then fails on any ERROR or
# WARNING, and on any NOTE that says more than the two messages this package expects: no
# registered routines (the library exports one routine that R finds by name) and no clock to
# verify file times against offline. tools/check-notes.R judges each NOTE message by message
# (rcmdcheck reads the log): the expected messages and R's standard advice after them are
# removed, and whatever is left fails the check. The examples' timing NOTE is judged on this package's own share: the first
# example that uses terra also pays for loading terra (seconds of its own module set-up, measured
# here on the same machine), which no example of a package that suggests terra can avoid.
# Usage: tools/r-check.sh [package-directory]    (default: the repository root)
set -euo pipefail
cd "$(dirname "$0")/.."

# The filter first, on small logs whose verdicts are known.
filter_test=$(tests/tools/check-notes.sh) || { echo "$filter_test"; exit 1; }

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

Rscript tools/check-notes.R "$log" "$out/$name.Rcheck/$name-Ex.R" $terra_load
