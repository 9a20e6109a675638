#!/usr/bin/env bash
# Prints the clang++ the builds use: $TOPLN_CLANGXX if set, otherwise the newest installed clang++
# (clang++-N or plain clang++) that links a libFuzzer program. No LLVM version is named anywhere:
# a newer clang is picked up as it is installed. Fails, printing nothing, when there is none.
# Usage: tools/find-clang.sh [--any]   (--any: the newest clang++ at all, libFuzzer or not)
set -uo pipefail

if [ -n "${TOPLN_CLANGXX:-}" ]; then echo "$TOPLN_CLANGXX"; exit 0; fi
need_fuzzer=1
[ "${1:-}" = --any ] && need_fuzzer=0

# Whether clang++ $1 compiles and links a fuzz target with the sanitizers the fuzz build uses.
links_fuzzer() {
  local dir status
  dir=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *, std::size_t) { return 0; }' >"$dir/t.cpp"
  "$1" -fsanitize=fuzzer,address,undefined "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1
  status=$?
  rm -rf "$dir"
  return $status
}

# Every clang++ on the PATH, newest version first (plain clang++ ranked by the version it reports).
candidates=$(
  IFS=:
  for d in $PATH; do
    for c in "$d"/clang++ "$d"/clang++-[0-9]*; do
      [ -x "$c" ] || continue
      v=$("$c" -dumpversion 2>/dev/null) || continue
      echo "${v%%.*} $(basename "$c")"
    done
  done | sort -k1,1nr -k2,2r -u | awk '!seen[$2]++ {print $2}')

for c in $candidates; do
  if [ $need_fuzzer -eq 0 ] || links_fuzzer "$c"; then
    echo "$c"
    exit 0
  fi
done
exit 1
