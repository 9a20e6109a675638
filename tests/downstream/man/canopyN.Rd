\name{canopyN}
\alias{canopyN}
\alias{canopyN_raw}
\title{Canopy Leaf Nitrogen through seasonalLeafN}
\description{
  The leaf nitrogen of a canopy with levels 2.4 and 1.6 anchored on day 20, computed through
  \code{seasonalLeafN::seasonalLeafN()} (\code{canopyN}) and through the raw routine
  \code{seasonalLeafN::TOPLNseasonal} called with \code{.C} (\code{canopyN_raw}).
}
\usage{
canopyN(day, lat)
canopyN_raw(day, lat)
}
\arguments{
  \item{day}{whole day numbers.}
  \item{lat}{the latitude in degrees.}
}
\value{A double vector as long as \code{day}.}
\examples{
identical(canopyN(1:365, 52), canopyN_raw(1:365, 52))
}
\keyword{models}
