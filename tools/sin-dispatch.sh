#!/usr/bin/env bash
# How far the math library's sin moves results on one machine: the routine's sine terms for 1.2
# million of its own arguments (days -300,000 to 299,999 from the anchor, both hemispheres, levels
# 0.5 and -0.5, which give the sine term exactly), computed with glibc's default choice of sin and
# again with its FMA and AVX2 versions switched off (GLIBC_TUNABLES), and how many differ. Before
# it counts, it asks the dynamic loader which CPU features glibc uses with and without the setting,
# and fails if the setting did not switch them off: a count of 0 then would prove nothing.
# Usage: tools/sin-dispatch.sh [OUT.txt]   (prints one line; writes it to OUT.txt too if given)
set -euo pipefail
cd "$(dirname "$0")/.."

switch=glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA
# The dynamic loader that runs R: it reports the features glibc's functions dispatch on.
ldso=$(readelf -l "$(R RHOME)/bin/exec/R" 2>/dev/null | sed -n 's/.*interpreter: \(.*\)\]$/\1/p')
[ -x "${ldso:-}" ] || { echo "sin dispatch: no dynamic loader found for R" >&2; exit 1; }

# "FMA AVX2" as far as glibc uses them (CPUID leaf 1 ECX bit 12, leaf 7 EBX bit 5), under the
# environment given.
features() {
  local diag fma avx2
  diag=$(env "$@" "$ldso" --list-diagnostics 2>/dev/null) || return 1
  fma=$(sed -n 's/^x86\.cpu_features\.features\[0x0\]\.active\[0x2\]=//p' <<<"$diag")
  avx2=$(sed -n 's/^x86\.cpu_features\.features\[0x1\]\.active\[0x1\]=//p' <<<"$diag")
  [ -n "$fma" ] && [ -n "$avx2" ] || return 1
  echo "$(( fma >> 12 & 1 ? 1 : 0 ))$(( avx2 >> 5 & 1 ? 1 : 0 ))"
}
before=$(features) && after=$(features GLIBC_TUNABLES=$switch) || {
  echo "sin dispatch: the dynamic loader does not report glibc's x86-64 CPU features (glibc 2.33 or later on x86-64 does): cannot tell whether the switch takes effect" >&2
  exit 1
}
if [ "$after" != 00 ]; then
  echo "sin dispatch: GLIBC_TUNABLES=$switch was ignored: glibc still uses FMA or AVX2 (FMA, AVX2 = $after)" >&2
  exit 1
fi
case "$before" in
  00) note="glibc uses neither FMA nor AVX2 here, so both runs use the same sin" ;;
  10) note="glibc uses FMA here by default and not with the switch, as its loader reports" ;;
  01) note="glibc uses AVX2 here by default and not with the switch, as its loader reports" ;;
  11) note="glibc uses FMA and AVX2 here by default and neither with the switch, as its loader reports" ;;
esac

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
terms='library(seasonalLeafN); d <- -300000:299999
writeBin(c(seasonalLeafN(d, 0.5, -0.5, 0L, 1), seasonalLeafN(d, 0.5, -0.5, 0L, -1)), commandArgs(TRUE))'
Rscript -e "$terms" "$dir/default.bin"
GLIBC_TUNABLES=$switch Rscript -e "$terms" "$dir/sse2.bin"
line=$(Rscript -e 'a <- readBin(commandArgs(TRUE)[1], "double", 2.4e6); b <- readBin(commandArgs(TRUE)[2], "double", 2.4e6)
cat(sprintf("%d of %d sine terms differ between glibc'"'"'s default sin and its SSE2 sin", sum(a != b), length(a)))' \
  "$dir/default.bin" "$dir/sse2.bin")
echo "sin dispatch: $line ($note)"
[ $# -eq 0 ] || echo "$line ($note)" >"$1"
