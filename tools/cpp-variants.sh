#!/usr/bin/env bash
# Builds the standalone library and its tests in one variant, a preset of CMakePresets.json, and
# runs ctest on it; records the outcome in build/cpp-summary/, which `summary` prints. By hand the
# same is: cmake --preset V && cmake --build --preset V && ctest --preset V.
# Usage: tools/cpp-variants.sh VARIANT     (one of those `list` prints)
#        tools/cpp-variants.sh summary VARIANT...
#        tools/cpp-variants.sh list          (the variants: the test presets that are not hidden)
set -euo pipefail
cd "$(dirname "$0")/.."

record=build/cpp-summary
[ $# -ge 1 ] || { echo "usage: $0 VARIANT | summary VARIANT... | list" >&2; exit 2; }
if [ "$1" = list ]; then
  # Read with awk, not CMake, so that it works before CMake is installed.
  awk '/"testPresets"/ { t = 1 }
       t && /"name":/ { if (name != "" && !hidden) print name
                        name = $0; sub(/.*"name": *"/, "", name); sub(/".*/, "", name); hidden = 0 }
       t && /"hidden": *true/ { hidden = 1 }
       END { if (name != "" && !hidden) print name }' CMakePresets.json
  exit 0
fi
if [ "$1" = summary ]; then
  shift
  echo "== C++ variants"
  for v in "$@"; do
    if [ -f "$record/$v" ]; then echo "  $v: $(cat "$record/$v")"; else echo "  $v: not run"; fi
  done
  exit 0
fi

variant=$1
# The build and ctest parallelism: TOPLN_JOBS (make test sets it for each step), else every core.
jobs=${TOPLN_JOBS:-$(nproc)}
if ! "$0" list | grep -qx -- "$variant"; then
  echo "unknown variant: $variant (one of: $("$0" list | xargs))" >&2
  exit 2
fi
mkdir -p "$record"
case "$variant" in
  fma-*)
    if ! grep -qw fma /proc/cpuinfo; then
      echo "SKIPPED: this CPU has no fused multiply-add" | tee "$record/$variant"
      exit 0
    fi ;;
esac
# The clang presets name plain clang/clang++; the newest installed clang is used instead.
args=()
case "$variant" in
  *clang*)
    clangxx=$(tools/find-clang.sh --any) || { echo "no clang++ found (tools/install-deps.sh cpp $variant)" >&2; exit 1; }
    args=(-DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_C_COMPILER="${clangxx/clang++/clang}") ;;
esac

echo "FAILED" >"$record/$variant"
dir=build/$variant
# A fresh configure each time: a cache left by another configuration would keep its settings.
rm -rf "$dir"
cmake --preset "$variant" "${args[@]}" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build --preset "$variant" -j "$jobs" >"$dir.build.log" 2>&1 || { tail -40 "$dir.build.log"; exit 1; }
# The compiler CMake resolved, and the variant's own flags.
what=$({ sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$dir"/CMakeFiles/*/CMakeCXXCompiler.cmake
         sed -n 's/^CMAKE_CXX_FLAGS:[A-Z]*=//p; s/^TOPLN_SANITIZE:[A-Z]*=\(..*\)/-fsanitize=\1/p' "$dir/CMakeCache.txt"
       } | xargs)
echo "== C++ tests: $variant ($what)"
ctest --preset "$variant" -j "$jobs" | tee "$dir/ctest.log"
echo "passed: $(grep -Eo '[0-9]+% tests passed.*' "$dir/ctest.log") ($what)" >"$record/$variant"
