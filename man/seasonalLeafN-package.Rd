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
  (\code{-ffast-math}, \code{-ffinite-math-only}, \code{-freciprocal-math},
  \code{-fassociative-math}, \code{-fno-signed-zeros}) are refused at compile time, or, where clang
  signals them by no macro, overridden in the source. Its results therefore depend only on the
  math library's \code{sin}.

  What is tested, bit for bit against an independent evaluation, with glibc's \code{sin}, each in
  a build of its own:
  \itemize{
    \item x86-64 Linux, g++ 12: default flags; AddressSanitizer with UndefinedBehaviorSanitizer;
      ThreadSanitizer; fused multiply-add allowed everywhere (\code{-mfma -ffp-contract=fast});
      the same with the portable form of the guard that other targets use.
    \item x86-64 Linux, clang 14: \code{-mfma -ffp-contract=fast}.
    \item AArch64 Linux, cross-built and run under an emulator: g++ 12 with its default flags,
      which fuse; clang 14 with \code{-ffp-contract=fast}; g++ 12 with the portable guard.
    \item This package as R builds it, with g++ 12 on x86-64.
  }
  Other compilers, flags and targets are not tested.

  The math library's \code{sin} is outside the routine and may differ between systems, and even on
  one machine: glibc on x86-64 picks an FMA or an SSE2 version of \code{sin} by CPU, and the two
  differ in the last bit for some of the routine's arguments. Identical results across machines
  therefore need the same \code{sin}.
}
\examples{
plot(seasonalLeafN(1:730, 3, 1, 60L, 52), type = "l", xlab = "day", ylab = "leaf N")
}
\seealso{
  \code{\link{seasonalLeafN}}, \code{\link{seasonalLeafNMatrix}}, \code{\link{seasonalLeafNRaster}},
  \code{\link{fitSeasonalLeafN}}
}
\keyword{package}
