#!/usr/bin/env bash
# How far the math library's sin moves results on one machine: the routine's sine terms for 1.2
# million of its own arguments (days -300,000 to 299,999 from the anchor, both hemispheres, levels
# 0.5 and -0.5, which give the sine term exactly), computed with glibc's default choice of sin and
# again with its FMA and AVX2 versions switched off (GLIBC_TUNABLES), and how many differ.
# Usage: tools/sin-dispatch.sh [OUT.txt]   (prints one line; writes it to OUT.txt too if given)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
terms='library(seasonalLeafN); d <- -300000:299999
writeBin(c(seasonalLeafN(d, 0.5, -0.5, 0L, 1), seasonalLeafN(d, 0.5, -0.5, 0L, -1)), commandArgs(TRUE))'
Rscript -e "$terms" "$dir/default.bin"
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA Rscript -e "$terms" "$dir/sse2.bin"
fma=$(grep -qw fma /proc/cpuinfo && echo yes || echo no)
line=$(Rscript -e 'a <- readBin(commandArgs(TRUE)[1], "double", 2.4e6); b <- readBin(commandArgs(TRUE)[2], "double", 2.4e6)
cat(sprintf("%d of %d sine terms differ between glibc'"'"'s default sin and its SSE2 sin", sum(a != b), length(a)))' \
  "$dir/default.bin" "$dir/sse2.bin")
echo "sin dispatch: $line (this CPU has fma: $fma)"
[ $# -eq 0 ] || echo "$line (this CPU has fma: $fma)" >"$1"
