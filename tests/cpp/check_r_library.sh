#!/usr/bin/env bash
# The R package's shared library, as R CMD INSTALL builds it from this source tree: it must export
# TOPLNseasonal alone (check_exports.sh) and be built from TOPLNseasonal.cpp alone, with no Fortran
# runtime on its link line. R takes every .f90 file of src/ into its build and then links the
# Fortran runtime, whatever Makevars says: the Fortran module of the CMake build is .F90 for that
# reason. The package's DESCRIPTION, NAMESPACE, R/ and src/ are copied, so the tree is not touched.
# Usage: check_r_library.sh PROJECT_DIR
set -euo pipefail
proj=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/pkg" "$tmp/lib"
cp -r "$proj/DESCRIPTION" "$proj/NAMESPACE" "$proj/R" "$proj/src" "$tmp/pkg/"
rm -f "$tmp"/pkg/src/*.o "$tmp"/pkg/src/*.so
R CMD INSTALL --libs-only --no-test-load --library="$tmp/lib" "$tmp/pkg" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
link=$(grep -E -- '-shared .*-o seasonalLeafN\.so' "$tmp/log") || { cat "$tmp/log"; echo "no link line in R's build log"; exit 1; }
echo "R's link: $link"
objects=$(sed -E 's/.*-o seasonalLeafN\.so //' <<<"$link" | tr ' ' '\n' | grep -E '\.o$' | xargs)
if [ "$objects" != TOPLNseasonal.o ] || grep -qE -- '-lgfortran|-lquadmath' <<<"$link"; then
  echo "R's build of the package library takes more than TOPLNseasonal.o ($objects) or links the Fortran runtime" >&2
  exit 1
fi
"$(dirname "$0")/check_exports.sh" "$tmp/lib/seasonalLeafN/libs/seasonalLeafN.so"
