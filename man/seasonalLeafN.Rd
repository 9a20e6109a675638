\name{seasonalLeafN}
\alias{seasonalLeafN}
\title{Seasonal Leaf Nitrogen of Every Day}
\description{
  Gives the leaf nitrogen of each day of a series: a yearly sine cycle around the midpoint of two
  levels, anchored on day \code{daymaxLN}, \code{dayinyear} days long, and half a cycle apart
  between the northern (\code{lat > 0}) and the southern (\code{lat <= 0}) hemisphere. Every
  parameter may be given once for all days or once per day, so one call serves a long table of
  many sites.
}
\usage{
seasonalLeafN(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L)
}
\arguments{
  \item{day}{the days: whole numbers (integer, or double holding whole numbers) from -2147483647 to
    2147483647, or a \code{Date} vector. May be empty; \code{NA} days give \code{NA}. Date-times
    (\code{POSIXct}, \code{POSIXlt}) are refused: convert them with \code{as.Date(x, tz = ...)}.}
  \item{maxLN, minLN}{the two levels of the formula, finite numbers in the units of leaf nitrogen
    you use. They are \emph{not} the extremes of the result: the swing is the full difference, so
    the values run from about \code{1.5 * minLN - 0.5 * maxLN} to about \code{1.5 * maxLN - 0.5 * minLN}.}
  \item{daymaxLN}{the anchor day, where the year fraction is 0: a day number, or a \code{Date} when
    \code{day} is a \code{Date} (and only then). Despite its name, it is the day on which the
    \emph{northern} curve is lowest (and the southern highest).}
  \item{lat}{the latitude in degrees, from -90 to 90; only its sign is used. Above 0 is northern;
    0 and below are southern.}
  \item{dayinyear}{the length of one cycle in days: a positive whole number.}
}
\details{
  \code{maxLN}, \code{minLN}, \code{daymaxLN}, \code{lat} and \code{dayinyear} may each have length
  1, applying to every day, or the length of \code{day}, one value per day. Element \code{i} of the
  result is, bit for bit, what the call with the \code{i}-th value of every parameter gives (but
  for the sign of a zero: a level of \code{-0} and one of \code{0} count as the same value). The
  routine is called once for each group of days that share all five values, so a long table of
  many sites, sorted or not, costs one call per site.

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
}
\value{
  A double vector as long as \code{day}, element \code{i} for \code{day[i]}, in the units of the
  levels. It keeps the names of \code{day} and drops its other attributes (a matrix gives a plain
  vector). A \code{Date} that carries a fraction of a day counts as the day it prints as (the
  fraction is floored). \code{NA} (or \code{NaN}) in a parameter gives \code{NA} in the elements it
  applies to: in every element when the parameter has length 1.
}
\seealso{
  \code{\link{seasonalLeafN-package}} for the package's guarantees; \code{\link{TOPLNseasonal}}
  for calling the compiled routine through \code{.C} directly;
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

## A quarter cycle after the anchor the northern curve is exactly at the midpoint
seasonalLeafN(60L + 91L, 3, 1, 60L, 52, dayinyear = 364L) == 2

## Many sites in one long table: parameters per row
sites <- data.frame(site = c("north", "south"), lat = c(52.1, -37.8), maxLN = c(2.4, 2.9),
                    minLN = c(1.6, 1.9))
tab <- merge(data.frame(day = as.Date("2025-01-01") + 0:364), sites)
tab$leafN <- with(tab, seasonalLeafN(day, maxLN, minLN, as.Date("2025-01-20"), lat))
head(tab)

## Against calendar drift: anchor each year on its own day, one call for 30 years
days <- seq(as.Date("2000-01-01"), as.Date("2029-12-31"), by = "day")
anchors <- as.Date(paste0(format(days, "\%Y"), "-01-20"))
drifting <- seasonalLeafN(days, 2.4, 1.6, as.Date("2000-01-20"), 52)
anchored <- seasonalLeafN(days, 2.4, 1.6, anchors, 52)
last <- format(days, "\%Y") == "2029"
days[last][c(which.min(drifting[last]), which.min(anchored[last]))]  # the lows of 2029
}
\keyword{ts}
\keyword{models}
