#!/usr/bin/env bash
# Installs the package into the checkout's library (.rlib/), rebuilding the compiled library only
# when a file it is built from changed: R installs from a copy of the tree in build/r-src/, into
# which the objects of the last build are put back, so that make in src/ finds them up to date
# (and src/Makevars' check of the floating-point control word, which runs when the library is
# linked, runs again only then). An R-only edit costs the R part of the install alone. The objects
# are dropped, and everything built again, when src/Makevars, a header, R's own build settings or
# a user Makevars changed, which make's dates would not show.
# "quick" (make check's) leaves the R code as source, not byte-compiled, and does not load the
# package after installing it (the tests load it): those two take two thirds of an install's time.
# "full" installs the package as it ships, for the benchmarks, the demo and make test.
# Usage: tools/r-install.sh quick|full LIBRARY LOG
set -euo pipefail
cd "$(dirname "$0")/.."
mode=$1 lib=$2 log=$3
case "$mode" in
  quick) options=(--no-byte-compile --no-test-load) ;;
  full) options=() ;;
  *) echo "usage: $0 quick|full LIBRARY LOG" >&2; exit 2 ;;
esac
copy=build/r-src objects=build/r-objects
mkdir -p "$lib" "$objects" "$(dirname "$log")"

# What the objects depend on beyond their sources' dates.
# (A user Makevars that is not there reads as nothing.)
key=$( { cat src/Makevars src/*.h "$(R RHOME)/etc/Makeconf"
         cat "${R_MAKEVARS_USER:-$HOME/.R/Makevars}" 2>/dev/null || true; } | sha256sum | cut -d' ' -f1)
[ "$(cat "$objects/key" 2>/dev/null)" = "$key" ] || rm -f "$objects"/*

rm -rf "$copy" && mkdir -p "$copy"
tar --exclude=./build --exclude=./.rlib --exclude=./.git --exclude='./src/*.o' --exclude='./src/*.so' \
    --exclude=./src/check_fpenv.ok -cf - . | tar -xf - -C "$copy"
# Dates kept (cp -p): a source edited since the last build is newer than its object.
find "$objects" -maxdepth 1 -type f ! -name key -exec cp -p {} "$copy/src/" \;

R CMD INSTALL --no-multiarch "${options[@]}" --library="$lib" "$copy" >"$log" 2>&1 || { cat "$log"; exit 1; }
rm -f "$objects"/*
find "$copy/src" -maxdepth 1 -type f \( -name '*.o' -o -name '*.so' -o -name check_fpenv.ok \) \
  -exec cp -p {} "$objects/" \;
echo "$key" >"$objects/key"
