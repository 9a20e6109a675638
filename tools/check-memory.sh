#!/usr/bin/env bash
# The package under memory checkers: the unit tier of its testthat suite (where every call of the
# routine through .C lives, the raw-call tests included) under valgrind memcheck; and the package
# built with UndefinedBehaviorSanitizer with the unit tier run on it. Fails on any report. Each
# build of the package goes into a library of this script's own, the only one it puts first.
# The valgrind run is split into shards of test files, run side by side (TOPLN_JOBS of them,
# default every core), balanced by the files' native run times; test-raster-io.R, terra's small
# cases, is left out of it, and so is every test and file that never calls the routine (memcheck
# sees into it only through .C: tools/memcheck-plan.R finds them in a native run).
# Usage: tools/check-memory.sh [valgrind|ubsan]    (default both)
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-both}
case "$what" in valgrind|ubsan|both) ;; *) echo "usage: $0 [valgrind|ubsan]" >&2; exit 2 ;; esac
# The unit tier only, whatever the caller's environment selects.
unset SEASONALLEAFN_TIERS

# Installs the package into library $1, logging to $2, from a copy of the source tree of its own:
# R builds in src/, and the two checks run side by side (beside make's own install).
install_copy() {
  local lib=$1 log=$2 src
  src=$(dirname "$lib")/src
  rm -rf "$src" && mkdir -p "$src"
  tar --exclude=./build --exclude=./.rlib --exclude=./.git -cf - . | tar -xf - -C "$src"
  R CMD INSTALL --preclean --clean --no-multiarch --library="$lib" "$src" >"$log" 2>&1 \
    || { cat "$log"; exit 1; }
}

# Runs the test files matching regexp $1 under memcheck, tracking origins or not ($2: yes|no), into
# log $3; fails when memcheck or a test does.
# The tests of left-out.tsv (tools/memcheck-plan.R), which call the routine nowhere, are not run.
memcheck() {
  (cd tests && LEFT_OUT="$PWD/../$out/left-out.tsv" \
     R -d "valgrind --tool=memcheck --error-exitcode=42 --track-origins=$2 --leak-check=no" --vanilla \
     -e "library(testthat); library(seasonalLeafN); source('../tools/memcheck-tests.R')" \
     -e "test_check('seasonalLeafN', filter = '$1')") >"$3" 2>&1 </dev/null
}
# Whether memcheck's log $1 shows a finished run, no error and no failed test.
memcheck_passed() {
  grep -q 'ERROR SUMMARY: ' "$1" && ! grep -qE 'ERROR SUMMARY: [1-9]' "$1" && grep -qE '^\[ FAIL 0 ' "$1"
}

valgrind_check() {
  local shards i log shown status=0 rerun=0
  out=build/memory/valgrind
  rm -rf "$out" && mkdir -p "$out/lib"
  export R_LIBS="$PWD/$out/lib" R_LIBS_USER="$PWD/$out/lib"
  echo "== package built as it ships"
  install_copy "$R_LIBS" "$out/install.log"

  # The native run of the unit tier: which tests call the routine, and the shards of the files
  # that do, by greedy balance of their native times.
  shards=${TOPLN_JOBS:-$(nproc)}
  R_ENABLE_JIT=0 Rscript --vanilla tools/memcheck-plan.R "$shards" "$out" || exit 1
  echo "== testthat unit tier under valgrind memcheck, $(wc -l <"$out/shards.txt") shards"
  # The suite runs from tests/, as R CMD check runs it, against the package just built. Origins of
  # uninitialised values are not tracked (that halves the run); the first shard that fails is run
  # again with them, so that its report says where such a value came from.
  i=0
  while read -r filter; do
    i=$((i + 1))
    memcheck "$filter" no "$out/valgrind-$i.log" &
  done <"$out/shards.txt"
  for i in $(seq 1 "$i"); do
    wait -n || status=1
  done
  i=0
  while read -r filter; do
    i=$((i + 1))
    log=$out/valgrind-$i.log
    if ! memcheck_passed "$log"; then
      shown=$log
      if [ "$rerun" -eq 0 ]; then
        rerun=1 shown=$out/valgrind-$i-origins.log
        echo "valgrind: shard $i failed ($log); run again with the origins of uninitialised values:"
        memcheck "$filter" yes "$shown" || true
      else
        echo "valgrind: shard $i failed ($log)"
      fi
      grep -B5 -A25 'Invalid\|uninitialised' "$shown" | head -60 || true
      tail -40 "$shown"
      status=1
    fi
    echo "valgrind-$i: $(grep -E '^==[0-9]+== ERROR SUMMARY' "$log" | tail -1 | sed 's/^==[0-9]*== //'); $(grep -E '^\[ FAIL' "$log" | tail -1)"
  done <"$out/shards.txt"
  [ "$status" -eq 0 ] || exit 1
  echo "valgrind: no errors in $i shards; $(wc -l <"$out/left-out.tsv") tests that call the routine nowhere left to the native runs ($out/left-out.tsv)"
}

ubsan_check() {
  local out=build/memory/ubsan
  rm -rf "$out" && mkdir -p "$out/lib"
  echo "== package built with UndefinedBehaviorSanitizer"
  R_MAKEVARS_USER="$PWD/tools/ubsan.Makevars" install_copy "$PWD/$out/lib" "$out/install.log"
  grep -q -- '-fsanitize=undefined' "$out/install.log" || { echo "the sanitizer flags did not reach the compiler"; exit 1; }
  (cd tests && R_LIBS="$PWD/../$out/lib" R_LIBS_USER="$PWD/../$out/lib" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     Rscript --vanilla testthat.R) >"$out/ubsan.log" 2>&1 || { tail -40 "$out/ubsan.log"; exit 1; }
  if grep -q 'runtime error' "$out/ubsan.log"; then grep -A10 'runtime error' "$out/ubsan.log" | head -30; exit 1; fi
  echo "ubsan: no reports; $(grep -E '^\[ FAIL' "$out/ubsan.log" | tail -1)"
}

case "$what" in
  valgrind) valgrind_check ;;
  ubsan) ubsan_check ;;
  both) valgrind_check; ubsan_check ;;
esac
