#!/usr/bin/env bash
# Checks that the commands, libraries and R packages a job uses are there, and gets what is
# missing: through apt-get when this runs as root on Debian or a derivative, otherwise by printing
# what is missing and how to get it (and failing). Each job asks only for what it runs.
# Usage: tools/install-deps.sh JOB [VARIANT...]
#   demo      R, make and the compiler R builds packages with; knitr, rmarkdown and pandoc
#             for the vignettes
#   check     demo's, and the R packages the testthat suite uses
#   slurm     demo's, Slurm and munge (a one-node cluster for the checks), and the R packages its jobs use
#   cpp       one or more C++ build variants (all when none is given): CMake, the compilers,
#             GoogleTest, Google Benchmark, gfortran and python3-numpy for the Fortran and Python
#             hosts, for AArch64 the cross compilers (gfortran too) and qemu-user, and for the
#             default variant's table of float flags g++ 11 and 12, clang 14 and 16, and R
#   fuzz      CMake and a clang with libFuzzer
#   memory    check's, and valgrind
#   coverage  check's, and covr
#   bench     demo's, CMake, Google Benchmark, gfortran (the Fortran host's benchmark), and the R
#             packages the benchmarks and coverage use
#   site      check's, pkgdown and pandoc (the web site), node and chromium (its check in a browser)
#   figures   check's (the figures of man/figures and the README)
#   test      everything `make test` runs
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t all_variants < <(tools/cpp-variants.sh list)
missing=() debs=() rpkgs=()
declare -A asked=()

# want LABEL DEBIAN-PACKAGES TEST...: runs TEST; when it fails, LABEL is missing, and the Debian
# packages named (space-separated) provide it.
want() {
  local label=$1 pkgs=$2
  shift 2
  [ -z "${asked[$label]:-}" ] || return 0  # each thing is asked about once
  asked[$label]=1
  if ! "$@" >/dev/null 2>&1; then
    missing+=("$label")
    # shellcheck disable=SC2206  # a list of package names
    debs+=($pkgs)
  fi
}
have() { command -v "$1"; }
# Whether the C++ compiler $1 compiles and links a program with header $2 and libraries $3...
links() {
  local cxx=$1 header=$2 dir status
  shift 2
  dir=$(mktemp -d)
  printf '#include <%s>\nint main() { return 0; }\n' "$header" >"$dir/t.cpp"
  "$cxx" "$dir/t.cpp" -o "$dir/t" "$@" -pthread
  status=$?
  rm -rf "$dir"
  return $status
}

need_r_build() {
  want "make" make have make
  want "R and Rscript" r-base-dev have Rscript
  # The C++ compiler R was configured with, which R CMD INSTALL calls.
  if have R >/dev/null; then
    local cxx
    cxx=$(R CMD config CXX 2>/dev/null | awk '{print $1}')
    want "${cxx:-g++}, the C++ compiler R builds packages with" g++ have "${cxx:-g++}"
  fi
}
# R packages: those a DESCRIPTION imports and suggests (base packages aside), and any named.
need_r_packages() {
  local p
  for p in "$@"; do rpkgs+=("$p"); done
}
description_packages() {
  # A field runs from its name at the start of a line over the indented lines after it.
  awk '/^[^ \t]/ { f = ($0 ~ /^(Depends|Imports|Suggests|LinkingTo):/) } f' "$1" |
    sed -E 's/^[A-Za-z]+://; s/\([^)]*\)//g; s/,/ /g' | tr ' \t' '\n\n' |
    grep -vxE 'R|base|compiler|datasets|graphics|grDevices|grid|methods|parallel|splines|stats|stats4|tcltk|tools|utils|seasonalLeafN|' || true
}
need_cmake() {
  want "CMake 3.20 or later" cmake have cmake
  want "make" make have make
}
need_gxx() {
  want "g++" g++ have g++
  want "gcc" gcc have gcc
}
need_clang() {
  want "clang and clang++" "clang libclang-rt-dev" tools/find-clang.sh --any
}
need_fuzzer() {
  want "clang++ with libFuzzer and the sanitizer runtimes" "clang libclang-rt-dev" tools/find-clang.sh
}
need_slurm() {
  need_r_build
  want "python3 (tools/with-slurm.sh asks it for free ports)" python3 have python3
  want "munged and mungekey (munge)" munge have mungekey
  want "slurmctld, slurmd and the Slurm commands (slurm-wlm)" slurm-wlm have slurmd
  want "sbatch, squeue, scancel, sinfo (slurm-client)" slurm-client have sbatch
  need_r_packages future future.batchtools batchtools terra
}
# The hosts of tests/host/ beside the C one: gfortran for the Fortran module and host, Debian's
# python3 with numpy for the Python host (the first python3 on PATH may be another).
need_hosts() {
  want "gfortran" gfortran have gfortran
  want "python3 with numpy (python3-numpy)" "python3 python3-numpy" python_with_numpy
}
python_with_numpy() {
  local p
  for p in python3 /usr/bin/python3; do
    have "$p" && "$p" -c 'import numpy' && return 0
  done
  return 1
}
need_variant() {
  case "$1" in
    default|asan|tsan|fma-*)
      need_cmake
      need_gxx
      want "pkg-config" pkgconf have pkg-config
      want "nm (binutils)" binutils have nm
      want "GoogleTest headers and libraries" "libgtest-dev" links g++ gtest/gtest.h -lgtest -lgtest_main
      want "Google Benchmark headers and library" "libbenchmark-dev" links g++ benchmark/benchmark.h -lbenchmark
      need_hosts
      case "$1" in fma-clang) need_clang ;; esac
      # The table of compilers and float flags (tests/cpp/check_float_flags.sh), and R's build.
      if [ "$1" = default ]; then
        want "g++-11" g++-11 have g++-11
        want "g++-12" g++-12 have g++-12
        want "clang++-14" clang-14 have clang++-14
        want "clang++-16" clang-16 have clang++-16
        need_r_build
      fi ;;
    arm64-*)
      need_cmake
      want "pkg-config" pkgconf have pkg-config
      want "the AArch64 cross compilers (aarch64-linux-gnu-g++, -gcc)" "g++-aarch64-linux-gnu gcc-aarch64-linux-gnu" have aarch64-linux-gnu-g++
      want "the AArch64 C library (/usr/aarch64-linux-gnu)" libc6-dev-arm64-cross test -e /usr/aarch64-linux-gnu/lib/libc.so.6
      want "aarch64-linux-gnu-nm (binutils for AArch64)" binutils-aarch64-linux-gnu have aarch64-linux-gnu-nm
      want "qemu-aarch64 (qemu-user)" qemu-user have qemu-aarch64
      want "the GoogleTest source tree in /usr/src/googletest" googletest test -f /usr/src/googletest/CMakeLists.txt
      want "aarch64-linux-gnu-gfortran (the Fortran host under qemu-user)" gfortran-aarch64-linux-gnu have aarch64-linux-gnu-gfortran
      case "$1" in arm64-clang) need_clang ;; esac ;;
    *) echo "unknown variant: $1 (one of ${all_variants[*]})" >&2; exit 2 ;;
  esac
}
need_site() {
  need_r_build
  want "pandoc" pandoc have pandoc
  want "node (tools/site-check.js)" nodejs have node
  want "chromium (the site is checked in it, headless)" chromium have chromium
  want "a font for the browser's screenshots" fonts-dejavu-core test -d /usr/share/fonts/truetype/dejavu
  # shellcheck disable=SC2046
  need_r_packages pkgdown $(description_packages DESCRIPTION)
}
need_r_check() {
  # R CMD check --as-cran: the package's own packages, forced; pandoc for README.md and NEWS.md,
  # qpdf for PDFs, tidy for the HTML help.
  need_r_build
  want "pandoc" pandoc have pandoc
  want "qpdf" qpdf have qpdf
  want "tidy" tidy have tidy
  # shellcheck disable=SC2046
  need_r_packages $(description_packages DESCRIPTION) $(description_packages tests/downstream/DESCRIPTION)
  need_r_packages rcmdcheck  # tools/check-notes.R reads the check's log with it
}

job=${1:-}
[ $# -gt 0 ] && shift
case "$job" in
  # The vignettes are built for `make demo`: knitr, rmarkdown and pandoc.
  demo) need_r_build; want "pandoc" pandoc have pandoc; need_r_packages knitr rmarkdown ;;
  slurm) need_slurm ;;
  # shellcheck disable=SC2046
  check) need_r_build; need_r_packages $(description_packages DESCRIPTION) ;;
  cpp)
    [ $# -gt 0 ] || set -- "${all_variants[@]}"
    for v in "$@"; do need_variant "$v"; done ;;
  fuzz)
    need_cmake
    need_fuzzer
    want "objdump (binutils)" binutils have objdump ;;
  # shellcheck disable=SC2046
  memory)
    need_r_build
    need_gxx  # tools/ubsan.Makevars names g++
    want "valgrind" valgrind have valgrind
    need_r_packages $(description_packages DESCRIPTION) ;;
  site) need_site ;;
  # shellcheck disable=SC2046
  figures) need_r_build; need_r_packages $(description_packages DESCRIPTION) ;;
  # shellcheck disable=SC2046
  coverage) need_r_build; need_r_packages covr $(description_packages DESCRIPTION) ;;
  bench)
    need_r_build
    need_cmake
    need_gxx
    want "python3" python3 have python3
    want "readelf (binutils; tools/sin-dispatch.sh finds R's dynamic loader with it)" binutils have readelf
    want "Google Benchmark headers and library" "libbenchmark-dev" links g++ benchmark/benchmark.h -lbenchmark
    want "gfortran" gfortran have gfortran
    # shellcheck disable=SC2046
    need_r_packages bench covr $(description_packages DESCRIPTION)
    need_slurm ;;
  test)
    need_slurm
    for v in "${all_variants[@]}"; do need_variant "$v"; done
    need_r_check
    need_r_packages bench  # the benchmark scripts' smoke runs
    need_site
    need_fuzzer
    want "objdump (binutils)" binutils have objdump
    want "valgrind" valgrind have valgrind ;;
  *) echo "usage: $0 demo|check|slurm|cpp [VARIANT...]|fuzz|memory|coverage|bench|site|figures|test" >&2; exit 2 ;;
esac

# The R packages that R does not find, once R itself is there: looked up in the library paths,
# not loaded (loading terra or rmarkdown alone takes seconds).
rmissing=()
if [ ${#rpkgs[@]} -gt 0 ] && have Rscript >/dev/null; then
  found=$(Rscript --vanilla -e 'p <- unique(commandArgs(TRUE))
    for (x in p) if (!nzchar(system.file(package = x))) cat(x, "\n", sep = "")' "${rpkgs[@]}" 2>/dev/null) ||
    { echo "Rscript does not run: cannot ask R which packages it has" >&2; exit 1; }
  [ -z "$found" ] || mapfile -t rmissing <<<"$found"
elif [ ${#rpkgs[@]} -gt 0 ]; then
  mapfile -t rmissing < <(printf '%s\n' "${rpkgs[@]}" | sort -u)
fi
[ ${#missing[@]} -eq 0 ] && [ ${#rmissing[@]} -eq 0 ] && exit 0

debian=no
if [ -r /etc/os-release ] && grep -qE '^(ID|ID_LIKE)=.*\bdebian\b' /etc/os-release && have apt-get >/dev/null; then
  debian=yes
fi
# Debian's R packages (r-cran-*) only for Debian's R: for another R they would bring a second R.
debian_r=no
if [ $debian = yes ]; then
  if ! have R >/dev/null || [ "$(R RHOME 2>/dev/null)" = /usr/lib/R ]; then debian_r=yes; fi
fi
rdebs=() rinstall=()
for p in "${rmissing[@]}"; do
  if [ $debian_r = yes ]; then rdebs+=("r-cran-$(tr '[:upper:]' '[:lower:]' <<<"$p")"); else rinstall+=("\"$p\""); fi
done
mapfile -t all_debs < <(printf '%s\n' "${debs[@]}" "${rdebs[@]}" | sed '/^$/d' | sort -u)

echo "$job needs, and does not find:" >&2
for m in "${missing[@]}"; do echo "  - $m" >&2; done
for p in "${rmissing[@]}"; do echo "  - the R package $p" >&2; done
if [ ${#all_debs[@]} -gt 0 ] && [ $debian = yes ] && [ "$(id -u)" -eq 0 ] && [ -z "${TOPLN_DEPS_INSTALLED:-}" ]; then
  echo "installing: ${all_debs[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${all_debs[@]}"
  # Asked again: what is still missing (the R packages of another R, say) is then printed.
  TOPLN_DEPS_INSTALLED=1 exec "$0" "$job" "$@"
fi
status=0
if [ ${#all_debs[@]} -gt 0 ]; then
  status=1
  if [ $debian = yes ]; then
    echo "install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${all_debs[*]}" >&2
  else
    echo "install them with your system's package manager (on Debian: ${all_debs[*]})" >&2
  fi
fi
if [ ${#rinstall[@]} -gt 0 ]; then
  status=1
  echo "install the R packages with:" >&2
  echo "  Rscript -e 'install.packages(c($(IFS=,; echo "${rinstall[*]}" | sed 's/,/, /g')))'" >&2
fi
exit $status
