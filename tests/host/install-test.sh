#!/usr/bin/env bash
# Installs a build of the library into a fresh prefix and builds and runs the C host against the
# installed copy twice: as a CMake project with find_package(TOPLNseasonal CONFIG), and with
# pkg-config and the compiler alone. Run by ctest, which sets the TOPLN_* variables below.
# Usage: install-test.sh BUILD_DIR WORK_DIR
set -euo pipefail

build=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix
rm -rf "$work" && mkdir -p "$work"

"$TOPLN_CMAKE" --install "$build" --prefix "$prefix" >"$work/install.log"
for f in include/TOPLNseasonal.h; do [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }; done
pc=$(find "$prefix" -name TOPLNseasonal.pc)
config=$(find "$prefix" -name TOPLNseasonalConfig.cmake)
[ -n "$pc" ] && [ -n "$config" ] || { echo "no pkg-config file or package config installed"; exit 1; }

# The emulator, when cross-compiling (empty otherwise), is split into words on purpose.
run() { $TOPLN_EMULATOR "$@"; }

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
