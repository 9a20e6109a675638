#!/usr/bin/env bash
# Builds the standalone library and its tests in one variant and runs ctest on it; records the
# outcome in build/cpp-summary/, which `summary` prints.
# Usage: tools/cpp-variants.sh VARIANT     (default asan tsan fma-gcc fma-clang fma-volatile
#                                           arm64-gcc arm64-clang arm64-volatile)
#        tools/cpp-variants.sh summary VARIANT...
set -euo pipefail
cd "$(dirname "$0")/.."

record=build/cpp-summary
[ $# -ge 1 ] || { echo "usage: $0 VARIANT | summary VARIANT..." >&2; exit 2; }
if [ "$1" = summary ]; then
  shift
  echo "== C++ variants"
  for v in "$@"; do
    if [ -f "$record/$v" ]; then echo "  $v: $(cat "$record/$v")"; else echo "  $v: not run"; fi
  done
  exit 0
fi

variant=$1
jobs=$(nproc)
compiler=g++
flags=""
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOPLN_BUILD_BENCH=ON)
case "$variant" in
  default) ;;
  asan)      flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" ;;
  tsan)      flags="-fsanitize=thread" ;;
  fma-gcc|fma-clang|fma-volatile)
    [ "$variant" = fma-clang ] && compiler=clang++-14
    if ! grep -qw fma /proc/cpuinfo; then
      mkdir -p "$record"
      echo "SKIPPED: this CPU has no fused multiply-add" | tee "$record/$variant"
      exit 0
    fi
    # Fused multiply-add allowed everywhere the compiler likes, in the library and the tests.
    flags="-mfma -ffp-contract=fast"
    ;;
  arm64-gcc|arm64-clang|arm64-volatile)
    # Cross-built for AArch64 and run under qemu-user; g++ fuses multiply-add there by default.
    # clang fuses by default only within one expression, which the code never offers: it is
    # allowed to fuse wherever it likes, so that a missing barrier shows.
    compiler=aarch64-linux-gnu-g++
    toolchain=$PWD/cmake/aarch64-linux-gnu-gcc.cmake
    if [ "$variant" = arm64-clang ]; then
      compiler="clang++-14 --target=aarch64-linux-gnu"
      toolchain=$PWD/cmake/aarch64-linux-gnu-clang.cmake
      flags="-ffp-contract=fast"
    fi
    cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTOPLN_BUILD_BENCH=OFF)
    ;;
  *) echo "unknown variant: $variant" >&2; exit 2 ;;
esac
# The volatile rounding that targets without an asm barrier get.
case "$variant" in *-volatile) flags="$flags -DTOPLN_VOLATILE_ROUNDING" ;; esac
# The C hosts are built with the C compiler of the same family (the toolchain files name theirs).
case "$compiler" in
  g++)        cmake_args+=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc) ;;
  clang++-14) cmake_args+=(-DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14) ;;
esac

mkdir -p "$record"
echo "FAILED" >"$record/$variant"
dir=build/$variant
cmake -S . -B "$dir" "${cmake_args[@]}" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null
echo "== C++ tests: $variant ($compiler $flags)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" | tee "$dir/ctest.log"
echo "passed: $(grep -Eo '[0-9]+% tests passed.*' "$dir/ctest.log") ($compiler $flags)" >"$record/$variant"
