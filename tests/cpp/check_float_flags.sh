#!/bin/sh
# Fails unless each float flag that changes results is refused when the routine's source is
# compiled with it; a flag that the compiler signals to no macro, which the source cannot see,
# must instead leave the generated code exactly as it is without the flag. The plain compile must
# succeed.
# Usage: check_float_flags.sh SOURCE INCLUDE_DIR COMPILER [COMPILER_ARGS...]
set -u
src=$1 inc=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Compiles the source to assembly in $tmp/$1.s with the compiler, its arguments and the flags given.
compile() {
  out=$1
  shift
  "$@" -O2 -fPIC -I"$inc" -S -o "$tmp/$out.s" "$src" 2>"$tmp/$out.err"
}

if ! compile plain "$@"; then
  echo "the plain compile failed:" >&2
  cat "$tmp/plain.err" >&2
  exit 1
fi
echo "compiles without value-changing flags: $*"
status=0
for flags in -ffinite-math-only -freciprocal-math "-fassociative-math -fno-signed-zeros -fno-trapping-math" \
             -fno-signed-zeros -ffast-math; do
  # shellcheck disable=SC2086
  signalled=$("$@" $flags -dM -E -x c++ /dev/null |
    grep -cE '__(FAST_MATH|RECIPROCAL_MATH|ASSOCIATIVE_MATH|NO_SIGNED_ZEROS)__|__FINITE_MATH_ONLY__ 1' || true)
  # shellcheck disable=SC2086
  if compile flagged "$@" $flags; then
    if [ "$signalled" -gt 0 ]; then
      echo "FAILED: compiles under $flags, which the compiler signals" >&2
      status=1
    elif cmp -s "$tmp/plain.s" "$tmp/flagged.s"; then
      echo "no effect on the code: $flags"
    else
      echo "FAILED: compiles under $flags and the code changes" >&2
      status=1
    fi
  elif grep -q "must not be compiled with" "$tmp/flagged.err"; then
    echo "refused: $flags"
  else
    echo "FAILED: $flags breaks the compile for another reason:" >&2
    cat "$tmp/flagged.err" >&2
    status=1
  fi
done
exit $status
