\name{seasonalLeafN}
\alias{seasonalLeafN}
\title{Seasonal Leaf Nitrogen of Every Day}
\description{
  Gives the leaf nitrogen of each day of a series: a yearly sine cycle around the midpoint of two
  levels, anchored on day \code{daymaxLN}, \code{dayinyear} days long, and half a cycle apart
  between the northern (\code{lat > 0}) and the southern (\code{lat <= 0}) hemisphere. Every
  argument may be given once or once per row, so one call serves a long table of many sites, a
  grid of cells, or one day over many cells.
}
\usage{
seasonalLeafN(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L)
}
\arguments{
  \item{day}{the days: whole numbers (integer, or double holding whole numbers) from -2147483647 to
    2147483647, or a \code{Date} vector. May be empty; \code{NA} days give \code{NA}. A matrix or
    array counts as its values, in R's order (the result is a plain vector). Date-times
    (\code{POSIXct}, \code{POSIXlt}) are refused: convert them with \code{as.Date(x, tz = ...)};
    character strings and factors are refused too: convert them with \code{as.Date()}.}
  \item{maxLN, minLN}{the two levels of the formula, finite numbers in the units of leaf nitrogen
    you use. They are \emph{not} the extremes of the result: the swing is the full difference, so
    the values run from about \code{1.5 * minLN - 0.5 * maxLN} to about \code{1.5 * maxLN - 0.5 * minLN}.}
  \item{daymaxLN}{the anchor day, where the year fraction is 0: a day number, or a \code{Date} when
    \code{day} is a \code{Date} (and only then). Despite its name, it is the day on which the
    \emph{northern} curve is lowest (and the southern highest).}
  \item{lat}{the latitude in degrees, a number from -90 to 90; only its sign is used. Above 0 is
    northern; 0 and below (\code{-0} too) are southern. An \code{sf} table of points (package
    \pkg{sf}), or its geometry, gives the latitudes of its points, transformed to longitude and
    latitude (WGS 84) where its CRS is projected.}
  \item{dayinyear}{the length of one cycle in days: a positive whole number.}
}
\details{
  Every argument, \code{day} included, has length 1, applying to every row, or the common length
  \eqn{N} of the others, one value per row, as in R's arithmetic; other lengths are an error that
  names the argument and both lengths. An argument of length 0 gives an empty result when every
  other argument has length 0 or 1, and an error otherwise. Element \code{i} of the result is, bit
  for bit and signed zeros included, what the call with the \code{i}-th value of every argument
  gives.

  With one set of parameters the routine is called over the days as they are. With parameters per
  row the sine term of a row depends only on \code{day - daymaxLN}, its cycle length and its
  hemisphere, and the routine's day difference is exact, so the routine called with levels 0.5
  and -0.5, anchor 0 and the differences as days gives each row's sine term itself: once for one
  cycle length and hemisphere, or once for each difference present and each of a few pairs of
  cycle length and hemisphere, when these cover fewer values than there are rows. Otherwise (many
  cycle lengths, or both hemispheres over a wide span of days) the sine terms are computed in R in
  the routine's own operations, each rounded to double precision, with the same \code{sin}, which
  gives the routine's bits (the package's tests compare them); the cost then grows with the rows,
  not with the number of cycle lengths. The levels are then combined in R in the routine's order,
  which gives the routine's bits. Differences beyond the 32-bit range of the routine's days are formed
  against an anchor at the end of that range. A long table of sites costs about what the formula
  written out in R costs on the same rows.

  One call over the whole series is much faster than one call per day: a call has a fixed cost,
  its checks and the \code{.C} call, many times the work of one day, and a loop of one-day calls
  pays it every day. A model that steps one day at a time over many sites calls it once a day,
  with that day and every site's levels and latitude: with one anchor for all, the sine term is
  the same for every site of a hemisphere, so the call computes one term per hemisphere (and
  cycle length), checks its arguments in a few passes, and costs about what the formula written
  out by hand costs (less, for many thousands of sites). With an anchor or a cycle length of its
  own per site, the terms come from one table over the anchors' span when that is short against
  the sites, or from R's arithmetic in the routine's operations otherwise: about the hand
  formula's cost from ten thousand sites on, more below (\file{BENCHMARKS.md}). A model that needs every day beforehand gets them from one call before the
  loop. \file{BENCHMARKS.md} in the package's sources has the figures.

  When each form serves: \code{seasonalLeafN} for a series, a long table of rows in any order,
  or one day over many sites; \code{\link{seasonalLeafNMatrix}} for many days at many sites, a
  matrix of one row per day and one column per site, without building long vectors;
  \code{\link{seasonalLeafNRaster}} for raster grids, and for results larger than memory, written
  to a file block by block.

  For each day, with year fraction \eqn{f = (day - daymaxLN) / dayinyear},
  \deqn{leafN = (maxLN + minLN) \times 0.5 + (maxLN - minLN) \times \sin((f \mp 0.25) \times 6.283)}{
        leafN = (maxLN + minLN) * 0.5 + (maxLN - minLN) * sin((f -/+ 0.25) * 6.283)}
  where the quarter is subtracted when \code{lat > 0} and added otherwise. Each operation is
  rounded to double precision in exactly this order, with no fused multiply-add, so the result
  depends only on the math library's \code{sin}; see \code{\link{seasonalLeafN-package}} for what
  is tested.

  What the curve does, and what the names of its parameters do not tell (the levels are not its
  extremes; \code{daymaxLN} is where the northern curve is lowest), is in
  \code{vignette("daily-values", package = "seasonalLeafN")}.
  Against the curve's slow drift from the calendar, anchor each year on its own day:
  \code{\link{anchorEachYear}} gives one \code{daymaxLN} per day (see the examples).

  \strong{Anchors far from the days.} A \code{daymaxLN} given as a day of the year (20 for
  20 January) is read as a day number, 20 January 1970. When every anchor lies more than 50
  cycles from every day, the call warns, with class \code{"seasonalLeafN_anchor"}, that the
  anchors look like days of the year, and goes on with them as given. Where such anchors are
  meant, \code{suppressWarnings(seasonalLeafN(...), classes = "seasonalLeafN_anchor")}
  silences the warning. \code{\link{seasonalLeafNMatrix}} and
  \code{\link{seasonalLeafNRaster}} warn alike.
}
\value{
  A double vector of the common length \eqn{N}, element \code{i} for the \code{i}-th row, in the
  units of the levels. It has the names of \code{day} when \code{day} has length \eqn{N}, and no
  other attributes (a matrix gives a plain vector). A \code{Date} that carries a fraction of a day counts as the day it prints as (the
  fraction is floored). \code{NA} (or \code{NaN}) in a parameter gives \code{NA} in the elements it
  applies to: in every element when the parameter has length 1. One latitude that is \code{NA}
  (a site without one) gives \code{NA} everywhere, with a warning of class
  \code{"seasonalLeafN_data"}.
}
\seealso{
  \code{\link{seasonalLeafN-package}} for the package's guarantees; \code{\link{TOPLNseasonal}}
  for calling the compiled routine through \code{.C} directly;
  \code{\link{anchorEachYear}} for an anchor in each day's own year;
  \code{\link{seasonalLeafNMatrix}} for days x sites as a matrix and
  \code{\link{seasonalLeafNRaster}} for raster grids;
  \code{\link{fitSeasonalLeafN}} to estimate the parameters from observations.
}
\examples{
## Two years at a northern site, lowest near 1 March (day 60)
days <- 1:730
n_north <- seasonalLeafN(days, maxLN = 3, minLN = 1, daymaxLN = 60L, lat = 52)
range(n_north)   # about 0 to 4: the swing is the full difference

## The same with dates, south of the equator
d <- seq(as.Date("2024-01-01"), by = "month", length.out = 12)
seasonalLeafN(d, 3, 1, daymaxLN = as.Date("2024-03-01"), lat = -34)

## A quarter cycle after the anchor the northern curve is exactly at the
## midpoint
seasonalLeafN(60L + 91L, 3, 1, 60L, 52, dayinyear = 364L) == 2

## One day over many cells: the day is recycled
seasonalLeafN(as.Date("2025-06-01"), 2.4, 1.6, as.Date("2025-01-20"),
              lat = c(-40, 0, 40, 60))

## Many sites in one long table: parameters per row
sites <- data.frame(site = c("north", "south"), lat = c(52.1, -37.8),
                    maxLN = c(2.4, 2.9), minLN = c(1.6, 1.9))
tab <- merge(data.frame(day = as.Date("2025-01-01") + 0:364), sites)
tab$leafN <- with(tab, seasonalLeafN(day, maxLN, minLN, as.Date("2025-01-20"),
                                     lat))
head(tab)

## Against calendar drift: anchor each year on its own day, one call for 30
## years
days <- seq(as.Date("2000-01-01"), as.Date("2029-12-31"), by = "day")
anchors <- anchorEachYear(days, "01-20")
drifting <- seasonalLeafN(days, 2.4, 1.6, as.Date("2000-01-20"), 52)
anchored <- seasonalLeafN(days, 2.4, 1.6, anchors, 52)
last <- format(days, "\%Y") == "2029"
# The lows of 2029
days[last][c(which.min(drifting[last]), which.min(anchored[last]))]

## A day of the year given as the anchor is read as a day of 1970: a warning
tryCatch(seasonalLeafN(as.integer(days[1:3]), 2.4, 1.6, 20L, 52),
         warning = conditionMessage)
}
\keyword{ts}
\keyword{models}
