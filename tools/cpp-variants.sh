#!/usr/bin/env bash
# Builds the standalone library and its tests in one variant and runs ctest on it.
# Usage: tools/cpp-variants.sh default|asan|tsan|fma-gcc|fma-clang|fma-volatile
set -euo pipefail
cd "$(dirname "$0")/.."

variant=$1
jobs=$(nproc)
compiler=g++
flags=""
case "$variant" in
  default) ;;
  asan)      flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" ;;
  tsan)      flags="-fsanitize=thread" ;;
  fma-gcc|fma-clang|fma-volatile)
    [ "$variant" = fma-clang ] && compiler=clang++
    if ! grep -qw fma /proc/cpuinfo; then
      echo "SKIPPED $variant: this CPU has no fused multiply-add"
      exit 0
    fi
    # Fused multiply-add allowed everywhere the compiler likes, in the library and the tests.
    flags="-march=haswell -ffp-contract=fast"
    # The volatile rounding that targets without an asm barrier get.
    [ "$variant" = fma-volatile ] && flags="$flags -DTOPLN_VOLATILE_ROUNDING"
    ;;
  *) echo "unknown variant: $variant" >&2; exit 2 ;;
esac

dir=build/$variant
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
      -DCMAKE_CXX_FLAGS="$flags" -DTOPLN_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null
echo "== C++ tests: $variant ($compiler $flags)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
