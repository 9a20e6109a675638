\name{anchorMonthDay}
\alias{anchorMonthDay}
\title{The Month and Day of a Fitted Anchor}
\description{
  Gives the month and day of a fit's anchor, of every site's anchor, or of days, as the string
  \code{"MM-DD"} that \code{\link{anchorEachYear}} takes: so that a fitted anchor can be repeated
  on the same day of every year of a series.
}
\usage{
anchorMonthDay(x)
}
\arguments{
  \item{x}{a fit of one site, of many or of a plant type's pooled sites (its shared anchor), from
    \code{\link{fitSeasonalLeafN}}, or Dates, or whole
    day numbers (days since 1970-01-01, as \code{seasonalLeafN} takes them).}
}
\details{
  The anchor of a fit on day numbers is read as days since 1970-01-01, as
  \code{\link{anchorEachYear}} reads days; it means a calendar day only when the day numbers do.

  The year an anchor falls in is that of the candidates: by default a cycle from the site's
  earliest observation, so the anchors of sites observed from different dates fall in different
  years. To keep every site's anchor in one chosen year, give that year's days as the candidates,
  \code{anchors = seq(as.Date("2022-01-01"), as.Date("2022-12-31"), by = "day")}: each site then
  searches them, and its anchor is the day of 2022 that fits best. To move anchors already fitted
  into one year without refitting, \code{anchorEachYear(as.Date("2022-01-01"), anchorMonthDay(fit))}
  gives the same month and day in 2022 (for many sites, one call per site); the curve of that
  anchor is then almost, not exactly, the fitted curve, since candidates a cycle apart differ
  slightly (see \code{\link{fitSeasonalLeafN}}).
}
\value{
  A character vector of \code{"MM-DD"}: one for a fit or a pooled fit; one per site, named by site and \code{NA}
  for a site without a fit, for many sites; one per element, with its names and \code{NA} for
  \code{NA}, for days.
}
\seealso{\code{\link{anchorEachYear}}, \code{\link{fitSeasonalLeafN}}.}
\examples{
set.seed(3)
two_years <- seq(as.Date("2023-01-01"), as.Date("2024-12-31"), by = "day")
day <- sort(sample(two_years, 36))
leafN <- seasonalLeafN(day, 2.4, 1.6, as.Date("2023-02-10"), lat = 52) +
    rnorm(36, sd = 0.05)
fit <- fitSeasonalLeafN(day, leafN, lat = 52)
anchorMonthDay(fit)

## The fitted anchor on its day in every year of a longer series
days <- seq(as.Date("2020-01-01"), as.Date("2029-12-31"), by = "day")
curve <- seasonalLeafN(days, coef(fit)[["maxLN"]], coef(fit)[["minLN"]],
                       anchorEachYear(days, anchorMonthDay(fit)), lat = 52)
}
\keyword{chron}
