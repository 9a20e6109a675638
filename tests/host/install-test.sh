#!/usr/bin/env bash
# Installs a build of the library into a fresh prefix and runs a host against the installed copy.
# c and fortran: the host is built twice, as a CMake project with find_package(TOPLNseasonal
# CONFIG) and with pkg-config and the compiler alone; the Fortran host's values must be the C
# host's bits (same-bits.sh). python: host.py loads the installed library, and its values must be
# the C host's bits. Run by ctest, which sets the TOPLN_* variables below.
# Usage: install-test.sh BUILD_DIR WORK_DIR [c|fortran|python]
set -euo pipefail

build=$1 work=$2 host=${3:-c}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix
rm -rf "$work" && mkdir -p "$work"

"$TOPLN_CMAKE" --install "$build" --prefix "$prefix" >"$work/install.log"
for f in include/TOPLNseasonal.h; do [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }; done
if [ "$host" = fortran ]; then
  for f in include/TOPLNseasonal/fortran/seasonal_leafn.mod include/TOPLNseasonal/fortran/seasonal_leafn.F90; do
    [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
  done
fi
pc=$(find "$prefix" -name TOPLNseasonal.pc)
config=$(find "$prefix" -name TOPLNseasonalConfig.cmake)
[ -n "$pc" ] && [ -n "$config" ] || { echo "no pkg-config file or package config installed"; exit 1; }

# The emulator, when cross-compiling (empty otherwise), is split into words on purpose.
run() { $TOPLN_EMULATOR "$@"; }
# The emulator as words, and the C host of the tree, whose values the other hosts must give.
# shellcheck disable=SC2206
emulator=($TOPLN_EMULATOR)
c_host=("${emulator[@]}" "$TOPLN_C_HOST")
cases=$here/cases.txt

if [ "$host" = python ]; then
  # Debian's python3-numpy: the first python3 that imports numpy (a python3 earlier on PATH may not).
  python=
  for p in ${TOPLN_PYTHON:-} python3 /usr/bin/python3; do
    if command -v "$p" >/dev/null && "$p" -c 'import numpy' 2>/dev/null; then python=$p; break; fi
  done
  [ -n "$python" ] || { echo "no python3 with numpy (tools/install-deps.sh cpp installs python3-numpy)"; exit 1; }
  lib=$(find "$prefix" -name 'libTOPLNseasonal.so.*.*.*' | head -1)
  [ -n "$lib" ] || { echo "no libTOPLNseasonal.so installed"; exit 1; }
  echo "== host.py ($python, numpy $("$python" -c 'import numpy; print(numpy.__version__)')) on $lib"
  bash "$here/same-bits.sh" "$cases" "${c_host[@]}" -- "$python" "$here/host.py" "$lib"
  exit 0
fi

if [ "$host" = fortran ]; then
  echo "== find_package(TOPLNseasonal CONFIG COMPONENTS fortran)"
  args=(-DCMAKE_Fortran_COMPILER="$TOPLN_FC" -DCMAKE_Fortran_FLAGS="$TOPLN_FFLAGS" -DCMAKE_PREFIX_PATH="$prefix")
  [ -n "$TOPLN_TOOLCHAIN" ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$TOPLN_TOOLCHAIN")
  [ "$TOPLN_CROSS" = TRUE ] && args+=(-DCMAKE_STAGING_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix")
  "$TOPLN_CMAKE" -S "$here/fortran-consumer" -B "$work/consumer" "${args[@]}" >"$work/consumer.log" 2>&1 \
    || { cat "$work/consumer.log"; exit 1; }
  "$TOPLN_CMAKE" --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; exit 1; }
  bash "$here/same-bits.sh" "$cases" "${c_host[@]}" -- "${emulator[@]}" "$work/consumer/topln_fortran_consumer"

  echo "== pkg-config TOPLNseasonal-fortran and the compiler alone"
  PKG_CONFIG_LIBDIR=$(dirname "$pc")
  export PKG_CONFIG_LIBDIR
  unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
  echo "pkg-config: TOPLNseasonal-fortran $(pkg-config --modversion TOPLNseasonal-fortran): $(pkg-config --cflags --libs TOPLNseasonal-fortran)"
  # shellcheck disable=SC2046,SC2086  # flags are lists of words
  "$TOPLN_FC" $TOPLN_FFLAGS -o "$work/pc-host" "$here/host.f90" $(pkg-config --cflags --libs TOPLNseasonal-fortran) \
    -Wl,-rpath,"$(pkg-config --variable=libdir TOPLNseasonal)"
  bash "$here/same-bits.sh" "$cases" "${c_host[@]}" -- "${emulator[@]}" "$work/pc-host"
  exit 0
fi

echo "== find_package(TOPLNseasonal CONFIG)"
args=(-DCMAKE_C_COMPILER="$TOPLN_CC" -DCMAKE_C_FLAGS="$TOPLN_CFLAGS" -DCMAKE_PREFIX_PATH="$prefix")
[ -n "$TOPLN_TOOLCHAIN" ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$TOPLN_TOOLCHAIN")
[ -n "$TOPLN_C_TARGET" ] && args+=(-DCMAKE_C_COMPILER_TARGET="$TOPLN_C_TARGET")
[ -n "$TOPLN_SYSROOT" ] && args+=(-DCMAKE_SYSROOT="$TOPLN_SYSROOT")
# A cross toolchain usually limits package searches to its sysroot; a staging prefix is searched
# as it is (and run paths into it point to the same place when it is the install prefix too).
[ "$TOPLN_CROSS" = TRUE ] && args+=(-DCMAKE_STAGING_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix")
"$TOPLN_CMAKE" -S "$here/consumer" -B "$work/consumer" "${args[@]}" >"$work/consumer.log" 2>&1 \
  || { cat "$work/consumer.log"; exit 1; }
"$TOPLN_CMAKE" --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; exit 1; }
run "$work/consumer/topln_consumer"

echo "== pkg-config TOPLNseasonal and the compiler alone"
export PKG_CONFIG_LIBDIR=$(dirname "$pc")
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
echo "pkg-config: TOPLNseasonal $(pkg-config --modversion TOPLNseasonal): $(pkg-config --cflags --libs TOPLNseasonal)"
cc=("$TOPLN_CC")
[ -n "$TOPLN_C_TARGET" ] && cc+=(--target="$TOPLN_C_TARGET")
[ -n "$TOPLN_SYSROOT" ] && cc+=(--sysroot="$TOPLN_SYSROOT")
# shellcheck disable=SC2046,SC2086  # flags are lists of words
"${cc[@]}" $TOPLN_CFLAGS -o "$work/pc-host" "$here/host.c" $(pkg-config --cflags --libs TOPLNseasonal) \
  -Wl,-rpath,"$(pkg-config --variable=libdir TOPLNseasonal)"
run "$work/pc-host"
