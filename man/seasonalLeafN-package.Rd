\name{seasonalLeafN-package}
\alias{seasonalLeafN-package}
\docType{package}
\title{Seasonal Leaf Nitrogen for Every Day of a Series}
\description{
  Ecosystem and crop models need the leaf nitrogen of every day. This package gives it as a yearly
  sine cycle between two levels, shifted half a cycle between the hemispheres, computed by one
  small compiled routine.

  \code{\link{seasonalLeafN}} gives the values, for one site or for a long table of many;
  \code{\link{fitSeasonalLeafN}} estimates the levels and the anchor day from observations;
  \code{\link{TOPLNseasonal}} is the routine behind them, for calling through \code{.C} directly.
  The vignettes, \code{vignette("daily-values", package = "seasonalLeafN")} and
  \code{vignette("calibration", package = "seasonalLeafN")}, show them at work.
}
\section{Reproducible results}{
  The routine's results are reproducible by construction: every operation is rounded to double
  precision in the documented order, each product is kept from being fused with the following sum
  into a fused multiply-add, and floating-point flags that would change results
  (\code{-ffast-math}, \code{-Ofast}, \code{-ffinite-math-only}, \code{-freciprocal-math},
  \code{-fassociative-math}, \code{-fno-signed-zeros}, \code{-funsafe-math-optimizations},
  \code{-fsingle-precision-constant}, \code{-mfpmath=387}) are refused at compile time, or, where
  clang signals them by no macro, overridden in the source. A library linked with
  \code{-ffast-math}, \code{-funsafe-math-optimizations} or \code{-Ofast} switches the whole
  process to flush-to-zero as it loads, and one linked with \code{-mpc32} or \code{-mpc64} lowers
  the precision of every long double operation in the process (R's \code{sum()} among them), which
  no compile-time check sees: the package's build loads its library once it is linked and fails if
  that changes a floating-point control word (MXCSR and the x87 control word on x86-64, FPCR on
  AArch64).
  Its results therefore depend only on the math library's \code{sin}, as long as nothing else has
  changed how the process computes.

  Another library loaded into the same R session can: one linked with \code{-ffast-math} (or
  code that sets the control word) switches the whole process to flush-to-zero, for R's own
  arithmetic as for this routine. Every subnormal number, of magnitude below
  \code{.Machine$double.xmin} (about 2.2e-308), is then read and stored as zero. A positive
  subnormal latitude such as \code{5e-324} is taken as 0 and gives the southern curve
  (\code{seasonalLeafN(1:2, 3, 1, 1L, 5e-324)} turns from northern to southern); subnormal levels
  are taken as 0, and a midpoint, a swing term or a value that would be subnormal becomes 0.
  Latitudes and levels of normal size, whose terms stay above that bound, are unaffected. Such a
  session shows itself in R: \code{5e-324 > 0} is \code{FALSE} there.

  What is tested, bit for bit against an independent evaluation, with glibc's \code{sin}, each in
  a build of its own:
  \itemize{
    \item x86-64 Linux, g++ 12: default flags; AddressSanitizer with UndefinedBehaviorSanitizer;
      ThreadSanitizer; fused multiply-add allowed everywhere (\code{-mfma -ffp-contract=fast});
      the same with the portable form of the guard that other targets use.
    \item x86-64 Linux, clang (the newest installed where the tests run):
      \code{-mfma -ffp-contract=fast}.
    \item AArch64 Linux, cross-built and run under an emulator: g++ 12 with its default flags,
      which fuse; clang with \code{-ffp-contract=fast}; g++ 12 with the portable guard.
    \item This package as R builds it, with g++ 12 on x86-64.
    \item x86-64 Linux, g++ 11 and 12, clang 14 and 16, each without flags and with each flag
      above: refused, or the same code and the same values as the default build, on a fixed set of
      calls with subnormal latitudes and levels among them; and with \code{-O0},
      \code{-O3 -march=native}, \code{-mfma -ffp-contract=fast}, \code{-fno-math-errno},
      \code{-frounding-math} and \code{-ffloat-store}: the same values.
  }
  Other compilers, flags and targets are not tested.

  The math library's \code{sin} is outside the routine and may differ between systems, and even on
  one machine: glibc on x86-64 picks an FMA or an SSE2 version of \code{sin} by CPU, and the two
  differ in the last bit for some of the routine's arguments. Identical results across machines
  therefore need the same \code{sin}.
}
\examples{
plot(seasonalLeafN(1:730, 3, 1, 60L, 52), type = "l", xlab = "day",
     ylab = "leaf N")
}
\seealso{
  \code{\link{seasonalLeafN}}, \code{\link{seasonalLeafNMatrix}}, \code{\link{seasonalLeafNRaster}},
  \code{\link{fitSeasonalLeafN}}
}
\keyword{package}
