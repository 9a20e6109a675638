\name{seasonalLeafN-package}
\alias{seasonalLeafN-package}
\docType{package}
\title{Seasonal Leaf Nitrogen for Every Day of a Series}
\description{
  Ecosystem and crop models need the leaf nitrogen of every day. This package gives it as a yearly
  sine cycle between two levels, shifted half a cycle between the hemispheres, computed by one
  small compiled routine.

  \code{\link{seasonalLeafN}} gives the values, for one site or for a long table of many;
  \code{\link{fitSeasonalLeafN}} estimates the levels and the anchor day from observations. The
  help page of \code{seasonalLeafN} also describes the routine \code{TOPLNseasonal} behind it, for
  calling through \code{.C} directly.
}
\section{Exactness}{
  The routine's own arithmetic is exact by construction: every operation is rounded to double
  precision in the documented order, each product is kept from being fused with the following sum
  into a fused multiply-add, and the source refuses to compile under floating-point flags that would
  change results (\code{-ffast-math}, \code{-ffinite-math-only}, \code{-freciprocal-math},
  \code{-fassociative-math}, \code{-fno-signed-zeros}). Its results therefore depend only on the
  math library's \code{sin}.

  What is tested: the routine gives the same bits as an independent evaluation built with g++ 12 and
  clang 14 on x86-64, plain and with fused multiply-add allowed everywhere (\code{-mfma
  -ffp-contract=fast}), and cross-built for AArch64 (run under an emulator) with g++'s default flags,
  which fuse, and with clang; in each case also with the portable form of the guard that other
  targets use.

  The math library's \code{sin} is outside the routine and may differ between systems, and even on
  one machine: glibc on x86-64 picks an FMA or an SSE2 version of \code{sin} by CPU, and the two
  differ in the last bit for some arguments. Identical results across machines therefore need the
  same \code{sin}.
}
\examples{
plot(seasonalLeafN(1:730, 3, 1, 60L, 52), type = "l", xlab = "day", ylab = "leaf N")
}
\seealso{
  \code{\link{seasonalLeafN}}, \code{\link{fitSeasonalLeafN}}
}
\keyword{package}
