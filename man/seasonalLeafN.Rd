\name{seasonalLeafN}
\alias{seasonalLeafN}
\alias{TOPLNseasonal}
\title{Seasonal Leaf Nitrogen of Every Day}
\description{
  Gives the leaf nitrogen of each day of a series: a yearly sine cycle around the midpoint of two
  levels, anchored on day \code{daymaxLN}, \code{dayinyear} days long, and half a cycle apart
  between the northern (\code{lat > 0}) and the southern (\code{lat <= 0}) hemisphere.
}
\usage{
seasonalLeafN(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L)
}
\arguments{
  \item{day}{the days: whole numbers (integer, or double holding whole numbers) within the 32-bit
    integer range, or a \code{Date} vector. May be empty; \code{NA} days give \code{NA}.}
  \item{maxLN, minLN}{the upper and the lower level: one number each (\code{Inf} is a number).}
  \item{daymaxLN}{the anchor day, where the year fraction is 0: one day number, or one \code{Date}
    when \code{day} is a \code{Date} (and only then).}
  \item{lat}{the latitude, one number; only its sign is used. Above 0 is northern; 0 and below
    are southern.}
  \item{dayinyear}{the length of one cycle in days: one positive whole number.}
}
\details{
  For each day, with year fraction \eqn{f = (day - daymaxLN) / dayinyear},
  \deqn{leafN = (maxLN + minLN) \times 0.5 + (maxLN - minLN) \times \sin((f \mp 0.25) \times 6.283)}{
        leafN = (maxLN + minLN) * 0.5 + (maxLN - minLN) * sin((f -/+ 0.25) * 6.283)}
  where the quarter is subtracted when \code{lat > 0} and added otherwise. Each operation is
  rounded to double precision in exactly this order, so results are the same, bit for bit, on every
  compiler and platform that shares the math library's \code{sin}.

  Properties of the curve worth knowing:
  \itemize{
    \item The swing is the \emph{full} difference of the levels, not half of it: the values run
      from about \code{1.5 * minLN - 0.5 * maxLN} to about \code{1.5 * maxLN - 0.5 * minLN}, half a
      difference below \code{minLN} and half a difference above \code{maxLN}.
    \item With \code{lat > 0} the lowest value falls on about \code{daymaxLN} itself and the
      highest about half a cycle later; south of the equator (\code{lat <= 0}, including 0) it is
      the reverse. A quarter cycle after the anchor day the northern curve passes exactly through
      the midpoint.
    \item The constant 6.283 is a little less than \eqn{2\pi}, and the year fraction is not folded
      into one cycle, so the phase drifts slowly with distance from the anchor day: each whole cycle
      away shifts it by \eqn{2\pi - 6.283}, about 0.000185 radians: a hundredth of a day a cycle.
    \item \code{maxLN} below \code{minLN} turns the curve upside down; equal levels give that level
      on every day.
  }
}
\value{
  A double vector as long as \code{day}, element \code{i} for \code{day[i]}, with the names of
  \code{day}. \code{NA} in \code{maxLN}, \code{minLN}, \code{daymaxLN}, \code{lat} or
  \code{dayinyear} gives \code{NA} in every element.
}
\section{The compiled routine}{
  The work is done by the routine \code{TOPLNseasonal} in the package's shared library, which R
  finds by name. It can be called directly through \code{\link{.C}} with eight arguments:
  \code{maxLN}, \code{minLN} (double), \code{day} (integer), \code{daymaxLN}, \code{dayinyear}
  (integer), \code{lat} (double), \code{n} (integer), and \code{leafN} (double). Its arrays are
  indexed from 1: \code{day} and \code{leafN} must hold \code{n + 1} elements, and R's first element
  of each (the routine's element 0) is neither read nor written. Pass \code{NAOK = TRUE} when any
  argument may be \code{NA} or infinite. A latitude that is not a number is copied into every
  element; a \code{dayinyear} of 0 gives \code{NaN}. Nothing is checked: lengths that do not match
  \code{n} corrupt memory, which \code{options(CBoundsCheck = TRUE)} catches for writes past the end.
}
\examples{
## Two years at a northern site, lowest near 1 March (day 60)
days <- 1:730
n_north <- seasonalLeafN(days, maxLN = 3, minLN = 1, daymaxLN = 60L, lat = 52)
range(n_north)   # about 0 to 4: the swing is the full difference

## The same with dates, south of the equator
d <- seq(as.Date("2024-01-01"), by = "month", length.out = 12)
seasonalLeafN(d, 3, 1, daymaxLN = as.Date("2024-03-01"), lat = -34)

## A quarter cycle after the anchor the northern curve is exactly at the midpoint
seasonalLeafN(60L + 91L, 3, 1, 60L, 52, dayinyear = 364L) == 2

## The raw call: element 1 of 'day' and 'leafN' is the routine's element 0, left alone
raw <- .C("TOPLNseasonal", 3, 1, c(0L, days), 60L, 365L, 52, length(days),
          leafN = double(length(days) + 1L), PACKAGE = "seasonalLeafN")$leafN
identical(raw[-1L], n_north)
}
\keyword{ts}
