#!/usr/bin/env bash
# Installs the Debian packages a job needs, if any are missing.
# Usage: tools/install-deps.sh demo|test|bench|fuzz
# As root it runs apt-get; otherwise it prints the exact command to run and fails.
set -euo pipefail

job=${1:-test}
demo_pkgs=(make r-base-dev)
# clang, its sanitizer runtime and libFuzzer all from one LLVM version.
llvm=14
test_pkgs=("${demo_pkgs[@]}" cmake g++ "clang-$llvm" "libclang-rt-$llvm-dev" "libfuzzer-$llvm-dev" binutils
           python3 pkgconf googletest libgtest-dev libbenchmark-dev valgrind
           g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user
           r-cran-testthat r-cran-withr r-cran-future.apply r-cran-bench qpdf tidy pandoc)
case "$job" in
  demo) want=("${demo_pkgs[@]}") ;;
  test|bench|fuzz|memory) want=("${test_pkgs[@]}") ;;
  *) echo "usage: $0 demo|test|bench|fuzz|memory" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "missing packages: ${missing[*]}" >&2
  echo "install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
