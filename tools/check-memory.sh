#!/usr/bin/env bash
# The package under memory checkers: its testthat suite under valgrind memcheck, then the package
# built with UndefinedBehaviorSanitizer and its suite run again. Fails on any report. Each build
# of the package goes into a library of this script's own, the only one it puts first.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/memory
rm -rf "$out" && mkdir -p "$out/lib" "$out/ubsan-lib"
export R_LIBS="$PWD/$out/lib" R_LIBS_USER="$PWD/$out/lib"

echo "== package built as it ships"
R CMD INSTALL --preclean --clean --no-multiarch --library="$R_LIBS" . >"$out/install.log" 2>&1 \
  || { cat "$out/install.log"; exit 1; }

echo "== testthat suite under valgrind memcheck"
# The suite runs from tests/, as R CMD check runs it, against the package just built.
(cd tests && R -d "valgrind --tool=memcheck --error-exitcode=42 --track-origins=yes --leak-check=no" \
   --vanilla -f testthat.R) >"$out/valgrind.log" 2>&1 || { tail -40 "$out/valgrind.log"; exit 1; }
grep -E '^==[0-9]+== ERROR SUMMARY' "$out/valgrind.log" | tail -1
grep -q 'ERROR SUMMARY: 0 errors' "$out/valgrind.log" || { grep -B5 -A25 'Invalid\|uninitialised' "$out/valgrind.log" | head -60; exit 1; }
grep -E '^\[ FAIL' "$out/valgrind.log" | tail -1

echo "== package built with UndefinedBehaviorSanitizer"
R_MAKEVARS_USER="$PWD/tools/ubsan.Makevars" R CMD INSTALL --preclean --clean --no-multiarch --library="$out/ubsan-lib" . \
  >"$out/ubsan-install.log" 2>&1 || { cat "$out/ubsan-install.log"; exit 1; }
grep -q -- '-fsanitize=undefined' "$out/ubsan-install.log" || { echo "the sanitizer flags did not reach the compiler"; exit 1; }
(cd tests && R_LIBS="$PWD/../$out/ubsan-lib" R_LIBS_USER="$PWD/../$out/ubsan-lib" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   Rscript --vanilla testthat.R) >"$out/ubsan.log" 2>&1 || { tail -40 "$out/ubsan.log"; exit 1; }
if grep -q 'runtime error' "$out/ubsan.log"; then grep -A10 'runtime error' "$out/ubsan.log" | head -30; exit 1; fi
echo "ubsan: no reports; $(grep -E '^\[ FAIL' "$out/ubsan.log" | tail -1)"
