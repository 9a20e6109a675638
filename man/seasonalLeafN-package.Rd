\name{seasonalLeafN-package}
\alias{seasonalLeafN-package}
\docType{package}
\title{Seasonal Leaf Nitrogen for Every Day of a Series}
\description{
  Ecosystem and crop models need the leaf nitrogen of every day. This package gives it as a yearly
  sine cycle between two levels, shifted half a cycle between the hemispheres, computed by one
  small compiled routine whose results are bit-identical on every compiler and target.

  Call \code{\link{seasonalLeafN}}; its help page also describes the routine \code{TOPLNseasonal}
  behind it, for calling through \code{.C} directly.
}
\examples{
plot(seasonalLeafN(1:730, 3, 1, 60L, 52), type = "l", xlab = "day", ylab = "leaf N")
}
\keyword{package}
