#!/usr/bin/env bash
# Builds the library from src/TOPLNseasonal.cpp for each row of a table of compilers and float
# flags, and fails unless every row is either refused (by the source at compile time, by the
# compiler, or, for what only the link shows, by the check both builds run on the linked library)
# or gives the default build's bits: the same values of a fixed set of calls (flag_probe.cpp:
# subnormal latitudes and levels among them), control words that loading leaves as they were
# (MXCSR and the x87 one: -mpc32 and -mpc64 lower the x87 precision of the whole process), and,
# for a flag given to the compiler directly, the same code as that compiler makes without it.
# Flags that change the code but no value must give the default build's bits and not be refused.
# Rows are built as the compiler is called directly (compile flags also given to the link, as
# CMAKE_CXX_FLAGS are; or a flag given to the link alone), through CMake, and through R's build
# with a user Makevars. A compiler of the table that is not installed fails the check
# (tools/install-deps.sh cpp default installs them). Rows run in parallel, one per core.
# Usage: check_float_flags.sh PROJECT_DIR DEFAULT_LIBRARY CXX
set -uo pipefail

compilers=(g++-11 g++-12 clang++-14 clang++-16)
# The flag sets given to each compiler, compile and link alike, that may change values: each is
# refused, or leaves the code as it is. Beside them, -ffast-math is given to the link alone, and
# -funsafe-math-optimizations to the compile alone.
flag_sets=("" -ffinite-math-only -freciprocal-math "-fassociative-math -fno-signed-zeros -fno-trapping-math"
           -fno-signed-zeros -ffast-math -Ofast -funsafe-math-optimizations -fsingle-precision-constant
           -mfpmath=387 -fapprox-func -ffp-model=fast -mpc32 -mpc64 -mpc80)
# Flag sets that change the code but must not change a value, nor be refused.
code_sets=(-O0 "-O3 -march=native" "-mfma -ffp-contract=fast" -fno-math-errno -frounding-math -ffloat-store)
# Rows of the other builds: KIND|COMPILER|SETTING, KIND cmake (SETTING a cache variable) or R
# (SETTING a line of a user Makevars; COMPILER R is R's own).
other_rows=(
  "cmake|clang++-14|CMAKE_CXX_FLAGS=-funsafe-math-optimizations"
  "cmake|clang++-16|CMAKE_CXX_FLAGS=-funsafe-math-optimizations"
  "cmake|g++-11|CMAKE_CXX_FLAGS=-funsafe-math-optimizations"
  "cmake|g++-12|CMAKE_SHARED_LINKER_FLAGS=-ffast-math"
  "cmake|g++-12|CMAKE_SHARED_LINKER_FLAGS=-mpc32"
  "cmake|g++-11|CMAKE_SHARED_LINKER_FLAGS=-mpc64"
  "cmake|g++-12|CMAKE_SHARED_LINKER_FLAGS=-mpc80"
  "R|R|"
  "R|clang++-16|LDFLAGS += -ffast-math"
  "R|clang++-14|CXXFLAGS += -funsafe-math-optimizations"
  "R|g++-11|CXXFLAGS += -funsafe-math-optimizations"
  "R|g++-12|CXXFLAGS += -fsingle-precision-constant"
  "R|g++-12|LDFLAGS += -mpc32"
  "R|g++-11|LDFLAGS += -mpc64"
  "R|R|LDFLAGS += -mpc80"
)

# One row, run by the parallel loop below: prints its verdict, fails if the row is not held.
if [ "${1:-}" = --row ]; then
  IFS='|' read -r index kind cxx cflags ldflags <<<"$2"
  exec >"$TOPLN_FLAGS_TMP/result.$index"
  tmp=$TOPLN_FLAGS_TMP
  dir=$(mktemp -d "$tmp/row.XXXXXX")
  case "$kind" in
    direct|code)
      if [ "$cflags" = "$ldflags" ]; then label="$cxx ${cflags:-(no flags)}"
      elif [ -z "$cflags" ]; then label="$cxx $ldflags, the link alone"
      else label="$cxx $cflags, the compile alone"
      fi ;;
    cmake) label="CMake build, $cxx, $cflags" ;;
    R) label="R build, ${cxx/#R/R\'s compiler}, ${cflags:-no Makevars}" ;;
  esac
  verdict() { printf '%-72s %s\n' "$label" "$1"; }
  failed() { printf '%-72s FAILED: %s\n' "$label" "$1"; [ -s "$dir/err" ] && sed 's/^/    /' "$dir/err" | head -20; exit 1; }
  # Refusals are told apart from other failures by their messages.
  refused() {
    [ "$kind" = code ] && failed "$1, though the flags change no value"
    if grep -q "must not be compiled with" "$dir/err"; then
      guard=$(grep -o 'must not be compiled with [^:"(]*' "$dir/err" | head -1 | sed 's/ *$//')
      verdict "refused by the source (${guard#must not be compiled with })"
    elif grep -q "changes the floating-point control word" "$dir/err"; then verdict "refused after linking"
    elif [ "$kind" = direct ] && grep -qE "unrecognized command-line option|is not supported with|unknown argument" "$dir/err"; then
      verdict "refused by the compiler"
    else failed "$1"
    fi
    exit 0
  }
  [ "$cxx" = R ] || command -v "$cxx" >/dev/null || failed "$cxx is not installed (tools/install-deps.sh cpp default)"
  case "$kind" in
    direct|code)
      # The library's own flags, as both builds give them, before the row's.
      common=(-O2 -fPIC -fvisibility=hidden -fvisibility-inlines-hidden -DTOPLN_BUILDING_LIBRARY -I"$TOPLN_PROJECT/src")
      # shellcheck disable=SC2086
      "$cxx" "${common[@]}" $cflags -S -o "$dir/row.s" "$TOPLN_PROJECT/src/TOPLNseasonal.cpp" 2>"$dir/err" ||
        refused "does not compile"
      # shellcheck disable=SC2086
      { "$cxx" $cflags -fPIC -c -o "$dir/row.o" "$dir/row.s" &&
        "$cxx" $ldflags -shared -o "$dir/lib.so" "$dir/row.o" -lm; } 2>"$dir/err" || failed "does not link"
      "$TOPLN_FLAGS_TMP/check_fpenv" "$dir/lib.so" >/dev/null 2>"$dir/err" || refused "the control-word check fails"
      if [ "$kind" = direct ] && [ -n "$cflags" ] && ! cmp -s "$tmp/plain-$cxx.s" "$dir/row.s"; then
        : >"$dir/err"
        failed "builds, and its code differs from $cxx's without the flags"
      fi
      lib=$dir/lib.so ;;
    cmake)
      cmake -S "$TOPLN_PROJECT" -B "$dir/build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTOPLN_BUILD_TESTS=OFF -D"$cflags" >"$dir/err" 2>&1 || failed "CMake does not configure"
      # A refused build removes the library and the links to it alike.
      cmake --build "$dir/build" --target TOPLNseasonal >"$dir/err" 2>&1 || {
        dangling=$(find "$dir/build" -maxdepth 1 -name 'libTOPLNseasonal*' -xtype l -printf '%f ')
        [ -z "$dangling" ] || failed "refused, and leaves links to the removed library: $dangling"
        refused "does not build"; }
      lib=$(ls "$dir"/build/libTOPLNseasonal.so.*.*.*) ;;
    R)
      cp "$TOPLN_PROJECT"/src/* "$dir"/
      { [ "$cxx" = R ] || echo "CXX = $cxx -std=gnu++14"; echo "$cflags"; } >"$dir/user.mk"
      (cd "$dir" && R_MAKEVARS_USER="$dir/user.mk" R CMD SHLIB -o seasonalLeafN.so TOPLNseasonal.cpp) \
        >"$dir/err" 2>&1 || refused "does not build"
      lib=$dir/seasonalLeafN.so ;;
  esac
  "$TOPLN_FLAGS_TMP/check_fpenv" "$lib" >/dev/null 2>"$dir/err" || failed "builds, and the control-word check fails"
  "$TOPLN_FLAGS_TMP/flag_probe" "$lib" >"$dir/values" 2>"$dir/err" || failed "the probe fails"
  if ! cmp -s "$tmp/reference" "$dir/values"; then
    : >"$dir/err"
    failed "builds, and $(diff "$tmp/reference" "$dir/values" | grep -c '^>') of $(wc -l <"$tmp/reference") values differ from the default build's"
  fi
  verdict "the default build's bits"
  rm -rf "$dir"
  exit 0
fi

proj=$1 reference=$2 cxx=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TOPLN_FLAGS_TMP=$tmp TOPLN_PROJECT=$proj

# The probe and the control-word check, built plain with the compiler of this build; the default
# build's values; each compiler's code without flags.
if ! { "$cxx" -O2 -I"$proj/src" -o "$tmp/flag_probe" "$proj/tests/cpp/flag_probe.cpp" -ldl &&
       "$cxx" -O2 -o "$tmp/check_fpenv" "$proj/src/check_fpenv.cpp" -ldl; }; then
  echo "cannot build the probe or the control-word check" >&2
  exit 1
fi
"$tmp/flag_probe" "$reference" >"$tmp/reference" || exit 1
echo "the default build ($reference): $(wc -l <"$tmp/reference") values"
for c in "${compilers[@]}"; do
  command -v "$c" >/dev/null || continue  # its rows fail
  "$c" -O2 -fPIC -fvisibility=hidden -fvisibility-inlines-hidden -DTOPLN_BUILDING_LIBRARY -I"$proj/src" \
    -S -o "$tmp/plain-$c.s" "$proj/src/TOPLNseasonal.cpp" &
done
wait

rows=()
for c in "${compilers[@]}"; do
  for f in "${flag_sets[@]}"; do rows+=("direct|$c|$f|$f"); done
  rows+=("direct|$c||-ffast-math" "direct|$c|-funsafe-math-optimizations|")
  for f in "${code_sets[@]}"; do rows+=("code|$c|$f|$f"); done
done
rows+=("${other_rows[@]}")
for i in "${!rows[@]}"; do echo "$i|${rows[$i]}"; done | xargs -d '\n' -P "$(nproc)" -n 1 "$0" --row
status=$?
for i in "${!rows[@]}"; do cat "$tmp/result.$i"; done | tee "$tmp/results"
n_failed=$(grep -c ' FAILED: ' "$tmp/results")
echo "${#rows[@]} rows, $n_failed failed"
[ "$status" -eq 0 ] && [ "$n_failed" -eq 0 ]
